#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <tuple>

class PlayView;
class QDateTime;
class RecordListModel;
class VxRecordElementParam;

// Keeps the file list's export ticks per camera until another day is searched: the page
// fills the list anew, ticks lost, whenever another window is selected or the list is shown
// again; the ticks made before come back when the list shows that camera's recordings again.
// Also ticks every file of the list at once.
class FileListTicks : public QObject
{
    Q_OBJECT

public:
    FileListTicks(RecordListModel *model, PlayView *view, QObject *parent);

public slots:
    void tickAll();
    // The record manager's announcement of a search: another day's recordings start without
    // ticks; the same day searched again (a folder that grew) keeps them.
    void onRecordsSearched(const QDateTime *start, const QDateTime *end);

private slots:
    void onAboutToBeReset();
    void onReset();

private:
    using Key = std::tuple<QString, quint32, quint32, int>;
    static Key keyOf(const VxRecordElementParam &record);
    QString selectedCamera() const;

    RecordListModel *m_model;
    PlayView *m_view;
    QString m_listed; // the camera whose recordings the list holds
    bool m_stale = false; // the list holds another day's recordings
    QDate m_day;
    std::map<QString, std::set<Key>> m_ticked;
};
