#pragma once

#include "rangeexport.h"
#include "snapshot.h"
#include "vxchannelparam.h"

#include <QDateTime>
#include <QMainWindow>

#include <vector>

class BookmarkPanel;
class ExportQueue;
class ExportQueuePanel;
class BookmarkStore;
class MotionSearchTool;
class PlayView;
class RecordListModel;
class SnapshotTaker;
class ZelNvrPlayPage;

// The client's main window with the playback page as its only page.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(std::vector<__tagVxChannelParam> channels, QWidget *parent = nullptr);
    ~HostWindow() override;

    ZelNvrPlayPage *page() const { return m_page; }
    PlayView *playView() const;
    // The page's file list, as its view shows it.
    RecordListModel *fileListModel() const;

    // Hands the page the site's channels and the first of them as the selected channel,
    // and opens the first four channels in the four windows. With a valid time it searches
    // that day instead of today and, once the recordings are there, plays every window from
    // that time in step; else, with a valid day, it searches that day.
    void startPlayback(const QDateTime &at = QDateTime(), const QDate &day = QDate());
    // Hands the page the site's channels anew, e.g. once an NVR that failed has answered.
    void setChannels(std::vector<__tagVxChannelParam> channels);
    // The play-from-a-time command of startPlayback has been sent.
    bool playbackStarted() const { return m_started; }

    // Where bookmarks are kept; null, with the reason, where they cannot be.
    void setBookmarkStore(BookmarkStore *store, const QString &unusableBecause = QString());
    BookmarkPanel *bookmarkPanel() const { return m_bookmarks; }
    MotionSearchTool *motionSearch() const { return m_motion; }
    // The range exports, one after another, and the panel that shows them.
    ExportQueue *exportQueue() const { return m_exportQueue; }
    ExportQueuePanel *exportQueuePanel() const { return m_queuePanel; }

    // The range marked with [ and ]; invalid where not marked.
    QDateTime markIn() const { return m_markIn; }
    QDateTime markOut() const { return m_markOut; }

public slots:
    // A bookmark at the selected window's time for its camera, named in a dialog.
    void addBookmark();
    // The selected window's time as the start of the range to export.
    void setMarkIn();
    // The selected window's time as the range's end; then the range's export dialog.
    void setMarkOut();
    // The dialog that exports a time range of the windows' cameras.
    void exportRange();
    // The range of a bookmark, of its camera, in the range export's dialog.
    void exportBookmarkRange(const QByteArray &channelKey, const QString &camera, qint64 startMs, qint64 stopMs);
    // Shows the camera at time: in the window that shows it, else in the selected one;
    // another day is searched first.
    void playFrom(const QByteArray &channelKey, qint64 timeMs);
    // Plays the window from time where it still shows the camera, else as playFrom does.
    void playWndFrom(int wnd, const QByteArray &channelKey, qint64 timeMs);

signals:
    void playbackStartedAt();

private slots:
    void exportVideo();
    // The selected window's picture as a PNG at the video's own size; in step, that of every
    // window that shows video, each in a PNG of its own.
    void saveSnapshot();
    void onSnapshotSaved(const QString &path);
    void onSnapshotFailed(const QString &message);
    void onSnapshotsDone(const QStringList &paths, const QStringList &failures);
    void onBookmarkDialogDone(int result);
    void onRangeDialogDone(int result);
    void onExportJobEnded(int row);
    void onSelectedWndIndexChanged(int index);
    // A larger layout shows the site's next cameras in its empty windows.
    void onWndCountChanged(int count);
    // A day on which none of the searched cameras recorded says so, once.
    void onRecordsSearched(const QDateTime *start, const QDateTime *end);

private:
    void notify(int code, void *param);
    // Plays every window in step from at once the day's recordings are there.
    void playOnceSearched(const QDateTime &at);
    // Selects the window and plays it from time, searching that day first where needed.
    void playInWnd(int wnd, qint64 timeMs);
    Snapshot::Request snapshotRequest(int wndIndex) const;
    // The selected window's time, or invalid (with why in the status bar) where it plays none.
    QDateTime selectedTime();
    // The recordings of the day searched for the windows, by camera.
    RangeExport::RecordingsOf searchedRecordings() const;

    std::vector<__tagVxChannelParam> m_channels;
    std::vector<__tagVxChannelParam *> m_channelPointers;
    ZelNvrPlayPage *m_page = nullptr;
    bool m_started = false;
    SnapshotTaker *m_snapshots = nullptr;
    BookmarkPanel *m_bookmarks = nullptr;
    MotionSearchTool *m_motion = nullptr;
    ExportQueue *m_exportQueue = nullptr;
    ExportQueuePanel *m_queuePanel = nullptr;
    QMetaObject::Connection m_playAt;
    QDate m_emptyDayTold;
    QDateTime m_markIn;
    QDateTime m_markOut;
    QString m_rangeFolder;
};
