#pragma once

#include "rangeexport.h"

#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordSource;

// The time range to export, the cameras and the folder, typed or as marked. Below them it
// tells which cameras the export would leave out and why, before anything is written.
class RangeExportDialog : public QDialog
{
    Q_OBJECT

public:
    // One entry of the camera choice: a label and the cameras it stands for.
    struct Choice
    {
        QString label;
        std::vector<RangeExport::Camera> cameras;
    };

    RangeExportDialog(std::vector<Choice> choices, const QDateTime &from, const QDateTime &to, const QString &folder,
                      std::shared_ptr<RecordSource> source, RangeExport::RecordingsOf recordingsOf,
                      QWidget *parent = nullptr);

    std::vector<RangeExport::Camera> cameras() const;
    QDateTime from() const;
    QDateTime to() const;
    QString folder() const;

private slots:
    void check();
    void browse();

private:
    std::vector<Choice> m_choices;
    std::shared_ptr<RecordSource> m_source;
    RangeExport::RecordingsOf m_recordingsOf;
    QComboBox *m_camera;
    QDateTimeEdit *m_from;
    QDateTimeEdit *m_to;
    QLineEdit *m_folder;
    QLabel *m_note;
    QPushButton *m_export = nullptr;
};
