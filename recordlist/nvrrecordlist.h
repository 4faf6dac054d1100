#pragma once

#include "vxrecordelementparam.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class RecordListModel;

// The file list of the left bar: a title bar with a return button above the table of the
// selected window's recordings, whose ticks choose what the export takes.
class NvrRecordList : public QWidget
{
    Q_OBJECT

public:
    explicit NvrRecordList(QWidget *parent);
    ~NvrRecordList() override;

    // Replaces the list; every earlier tick is lost.
    void setRecordList(const std::vector<VxRecordElementParam> &records);
    // In row order, each with its current tick in `checked`.
    const std::vector<VxRecordElementParam> &recordList() const;
    // The camera whose recordings the list holds, named in the title; empty for none.
    void setCameraName(const QString &name);

signals:
    void hideBtnClicked();

private:
    QWidget *createTitleFrame();
    void setupTableView();

    QPushButton *returnButton = nullptr;
    QTableView *tableView = nullptr;
    RecordListModel *recordModel = nullptr;
    QLabel *titleText = nullptr;
};
