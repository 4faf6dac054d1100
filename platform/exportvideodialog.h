#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

// Asks for the name and the destination folder of a video export.
class ExportVideoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportVideoDialog(QWidget *parent = nullptr);

    void setExportName(const QString &name);
    void setExportPath(const QString &path);
    // As the operator left them, without surrounding blanks.
    QString exportName() const;
    QString exportPath() const;

    void accept() override;

protected slots:
    void onBrowseBtnClicked();
    void onTextChanged();

private:
    // One video file per run of touching recordings; the export model is told on OK.
    bool joinTouching() const;

    QLineEdit *nameEdit = nullptr;
    QLineEdit *pathEdit = nullptr;
    QPushButton *browseBtn = nullptr;
    QCheckBox *joinBox = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
};
