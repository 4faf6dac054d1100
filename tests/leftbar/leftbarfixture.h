#pragma once

#include "findbutton.h"
#include "nvrleftbar.h"
#include "nvrrecordlist.h"
#include "sourcerecordmgr.h"
#include "videolistmodel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>

#include <functional>

// Counts lock and unlock calls and can act right after each unlock, as a search that
// swaps in a new map the moment the lock is free would.
class WatchedRecordMgr : public SourceRecordMgr
{
public:
    explicit WatchedRecordMgr(QObject *owner)
        : SourceRecordMgr(owner)
    {
    }
    void lockRecordMap() override
    {
        SourceRecordMgr::lockRecordMap();
        ++locks;
    }
    void unlockRecordMap() override
    {
        ++unlocks;
        SourceRecordMgr::unlockRecordMap();
        if (afterUnlock)
            afterUnlock();
    }

    int locks = 0;
    int unlocks = 0;
    std::function<void()> afterUnlock;
};

inline std::vector<VxRecordElementParam> fiveRecords()
{
    std::vector<VxRecordElementParam> records;
    const QDateTime start(QDate(2026, 12, 22), QTime(8, 0));
    for (int i = 0; i < 5; ++i) {
        records.emplace_back(QStringLiteral("ch01_r%1").arg(i), start.addSecs(i * 1800),
                             start.addSecs(i * 1800 + 1700), i == 2 ? 1 : 2, 0);
    }
    return records;
}

// Access to the left bar's parts the way an operator finds them.
struct LeftBarParts
{
    explicit LeftBarParts(NvrLeftBar *bar)
        : bar(bar)
    {
    }

    QSplitter *splitter() const { return bar->findChild<QSplitter *>(); }
    NvrRecordList *panel() const { return bar->findChild<NvrRecordList *>(); }
    QTreeView *tree() const { return bar->findChild<QTreeView *>(); }
    QListView *list() const
    {
        // The combo box has a list view of its own in its popup.
        for (QListView *view : bar->findChildren<QListView *>()) {
            if (qobject_cast<VideoListModel *>(view->model()))
                return view;
        }
        return nullptr;
    }
    QLineEdit *searchEdit() const { return bar->findChild<QLineEdit *>(QStringLiteral("searchLineEdit")); }
    QWidget *searchFrame() const { return searchEdit() ? searchEdit()->parentWidget() : nullptr; }
    QPushButton *button(const std::function<bool(QPushButton *)> &match) const
    {
        for (QPushButton *button : bar->findChildren<QPushButton *>()) {
            if (match(button))
                return button;
        }
        return nullptr;
    }
    QPushButton *searchDeviceBtn() const
    {
        return bar->findChild<QPushButton *>(QStringLiteral("searchDeviceBtn"));
    }
    QPushButton *refleshBtn() const
    {
        return button([](QPushButton *b) { return b->text() == QLatin1String("Search"); });
    }
    QPushButton *showBtn() const
    {
        return buttonWithToolTip(bar, QStringLiteral("Show"));
    }
    QPushButton *returnBtn() const
    {
        return buttonWithToolTip(bar, QStringLiteral("Return"));
    }
    QStringList listNames() const
    {
        QStringList names;
        const QAbstractItemModel *model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    QStringList fileNames() const
    {
        QStringList names;
        for (const VxRecordElementParam &record : panel()->recordList())
            names << record.recordName();
        return names;
    }
    QList<int> tickedRows() const
    {
        QList<int> rows;
        const auto &records = panel()->recordList();
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].checked)
                rows << int(i);
        }
        return rows;
    }
    void tick(int row) const
    {
        QAbstractItemModel *model = panel()->findChild<QTableView *>()->model();
        model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    bool searchFace() const { return splitter()->isVisible() && !panel()->isVisible(); }
    bool fileListFace() const { return !splitter()->isVisible() && panel()->isVisible(); }

    NvrLeftBar *bar;
};

// The What's This hint, while one is shown.
inline QWidget *shownHint()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QWhatsThat") && widget->isVisible())
            return widget;
    }
    return nullptr;
}
