/*
 * Builds the playback window around one page and connects its tool bar, bookmark panel, export
 * queue and snapshot helper to the page's grid and record manager. Orders to the page go through
 * notify() as a code with a pointer. Playing from a time either goes to the page at once or waits
 * for a search of that day, which playOnceSearched() follows. Bookmark and range dialogs are
 * opened without blocking, and their finished slots carry on the work. The two marks are shared by
 * bookmarks and range exports.
 */
#include "hostwindow.h"

#include "bookmarkdialog.h"
#include "bookmarkpanel.h"
#include "bookmarkstore.h"
#include "calendar.h"
#include "elementnotify.h"
#include "exportqueue.h"
#include "exportqueuepanel.h"
#include "fileexportmodel.h"
#include "filelistticks.h"
#include "motionsearchtool.h"
#include "nvrtimelinebar.h"
#include "operatormessage.h"
#include "playbackshortcuts.h"
#include "playgrid.h"
#include "playview.h"
#include "rangeexportdialog.h"
#include "rangeexportjob.h"
#include "recordlistmodel.h"
#include "recordmgr.h"
#include "snapshottaker.h"
#include "sourcerecordmgr.h"
#include "videoplayer.h"
#include "videowndrecord.h"
#include "zelnvrplaypage.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

HostWindow::HostWindow(std::vector<__tagVxChannelParam> channels, QWidget *parent)
    : QMainWindow(parent)
    , m_channels(std::move(channels))
    , m_page(new ZelNvrPlayPage(this))
{
    // The page is given pointers into m_channels, so they hold only while that vector is neither
    // resized nor replaced; setChannels() builds them anew for that reason.
    for (__tagVxChannelParam &channel : m_channels)
        m_channelPointers.push_back(&channel);

    setCentralWidget(m_page);
    setWindowTitle(m_page->pageData().title);

    QToolBar *toolBar = addToolBar(tr("Playback"));
    toolBar->setObjectName(QStringLiteral("hostToolBar"));
    toolBar->setMovable(false);
    QAction *exportAction = toolBar->addAction(tr("Export"));
    exportAction->setToolTip(tr("Export the ticked files of the file list"));
    connect(exportAction, SIGNAL(triggered()), this, SLOT(exportVideo()));
    // Without a view that shows such a model there is nothing to tick, and the action is left out.
    if (RecordListModel *files = fileListModel()) {
        auto *ticks = new FileListTicks(files, playView(), this);
        QAction *tickAllAction = toolBar->addAction(tr("Tick all files"));
        tickAllAction->setObjectName(QStringLiteral("tickAllAction"));
        tickAllAction->setToolTip(tr("Tick every file of the file list for the export"));
        connect(tickAllAction, SIGNAL(triggered()), ticks, SLOT(tickAll()));
        connect(SourceRecordMgr::of(playView()), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
                ticks, SLOT(onRecordsSearched(const QDateTime *, const QDateTime *)));
    }
    QAction *snapshotAction = toolBar->addAction(tr("Snapshot"));
    snapshotAction->setObjectName(QStringLiteral("snapshotAction"));
    snapshotAction->setToolTip(tr("Save the selected window's picture as PNG, with Sync Control every window's (S)"));
    snapshotAction->setShortcut(QKeySequence(Qt::Key_S));
    connect(snapshotAction, SIGNAL(triggered()), this, SLOT(saveSnapshot()));
    // The same action object sits in the tool bar and in the grid's menu, so both share its text,
    // shortcut and slot.
    PlayGrid::of(playView())->menu()->addAction(snapshotAction);
    QAction *bookmarkAction = toolBar->addAction(tr("Bookmark"));
    bookmarkAction->setObjectName(QStringLiteral("bookmarkAction"));
    bookmarkAction->setToolTip(tr("Bookmark the selected window's time (B)"));
    bookmarkAction->setShortcut(QKeySequence(Qt::Key_B));
    connect(bookmarkAction, SIGNAL(triggered()), this, SLOT(addBookmark()));
    PlayGrid::of(playView())->menu()->addAction(bookmarkAction);
    // QT_TR_NOOP only marks the texts for translation; tr() in the loop looks them up. Key_unknown
    // stands for an entry without a shortcut.
    const struct
    {
        const char *name;
        const char *text;
        const char *toolTip;
        Qt::Key key;
        const char *slot;
    } rangeActions[] = {
        {"markInAction", QT_TR_NOOP("Mark In"), QT_TR_NOOP("The selected window's time starts the range to export ([)"),
         Qt::Key_BracketLeft, SLOT(setMarkIn())},
        {"markOutAction", QT_TR_NOOP("Mark Out"), QT_TR_NOOP("The selected window's time ends the range to export (])"),
         Qt::Key_BracketRight, SLOT(setMarkOut())},
        {"exportRangeAction", QT_TR_NOOP("Export Range..."),
         QT_TR_NOOP("Export a time range of the cameras in step, or of the selected one"), Qt::Key_unknown,
         SLOT(exportRange())},
    };
    for (const auto &entry : rangeActions) {
        QAction *action = toolBar->addAction(tr(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setToolTip(tr(entry.toolTip));
        if (entry.key != Qt::Key_unknown)
            action->setShortcut(QKeySequence(entry.key));
        connect(action, SIGNAL(triggered()), this, entry.slot);
        PlayGrid::of(playView())->menu()->addAction(action);
    }
    m_bookmarks = new BookmarkPanel(this);
    m_bookmarks->hide();
    addDockWidget(Qt::RightDockWidgetArea, m_bookmarks);
    QAction *panelAction = m_bookmarks->toggleViewAction();
    panelAction->setText(tr("Bookmarks"));
    toolBar->addAction(panelAction);
    connect(m_bookmarks, SIGNAL(playRequested(QByteArray,qint64)), this, SLOT(playFrom(QByteArray,qint64)));
    connect(m_bookmarks, SIGNAL(exportRequested(QByteArray,QString,qint64,qint64)), this,
            SLOT(exportBookmarkRange(QByteArray,QString,qint64,qint64)));
    // The queue comes before its panel, which uses it as the model of its view.
    m_exportQueue = new ExportQueue(this);
    m_queuePanel = new ExportQueuePanel(m_exportQueue, this);
    m_queuePanel->hide();
    addDockWidget(Qt::BottomDockWidgetArea, m_queuePanel);
    QAction *queueAction = m_queuePanel->toggleViewAction();
    queueAction->setObjectName(QStringLiteral("exportQueueAction"));
    queueAction->setText(tr("Export Queue"));
    queueAction->setToolTip(tr("Show the range exports, their files and progress"));
    toolBar->addAction(queueAction);
    connect(m_exportQueue, SIGNAL(jobEnded(int)), this, SLOT(onExportJobEnded(int)));
    // A job queued, of a range or of the page's ticked files, shows the queue.
    connect(m_exportQueue, SIGNAL(rowsInserted(QModelIndex,int,int)), m_queuePanel, SLOT(show()));
    m_motion = new MotionSearchTool(this);
    m_snapshots = new SnapshotTaker(this);
    connect(m_snapshots, SIGNAL(saved(QString)), this, SLOT(onSnapshotSaved(QString)));
    connect(m_snapshots, SIGNAL(failed(QString)), this, SLOT(onSnapshotFailed(QString)));
    connect(m_snapshots, SIGNAL(batchDone(QStringList,QStringList)), this,
            SLOT(onSnapshotsDone(QStringList,QStringList)));

    new PlaybackShortcuts(this, m_page->timelineBar(), playView());
    // As the client does: the selected window's camera is the selected channel, so that the
    // file list and an export always belong to it.
    connect(playView(), SIGNAL(selectedWndIndexChanged(int)), this,
            SLOT(onSelectedWndIndexChanged(int)));
    connect(PlayGrid::of(playView()), SIGNAL(wndCountChanged(int)), this, SLOT(onWndCountChanged(int)));
    connect(SourceRecordMgr::of(playView()), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)), this,
            SLOT(onRecordsSearched(const QDateTime *, const QDateTime *)));
    resize(1400, 860);
}

RecordListModel *HostWindow::fileListModel() const
{
    // The file list's model belongs to no object: its view tells it.
    for (QAbstractItemView *view : m_page->findChildren<QAbstractItemView *>()) {
        if (auto *model = qobject_cast<RecordListModel *>(view->model()))
            return model;
    }
    return nullptr;
}

PlayView *HostWindow::playView() const
{
    return m_page->playView();
}

HostWindow::~HostWindow()
{
    // The page is a child and is destroyed after this window's members. It is shut down here,
    // while the channels it holds pointers to still exist.
    m_page->unInit(nullptr);
}

void HostWindow::startPlayback(const QDateTime &at, const QDate &day)
{
    // A valid time decides the day and the plain day counts only without one. With neither, the
    // calendar keeps its date.
    const QDate shown = at.isValid() ? at.date() : day;
    if (shown.isValid()) {
        if (auto *calendar = m_page->findChild<Calendar *>())
            calendar->setSelectedDate(shown);
    }
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    PlayView *view = playView();
    // At most the first four cameras are opened: six channels fill windows 0 to 3, two channels
    // windows 0 and 1.
    for (int i = 0; i < 4 && i < int(m_channels.size()); ++i)
        PlayGrid::of(view)->openChannel(i, m_channels[i].key, m_channels[i].name);
    if (at.isValid()) {
        // Through the control bar, so that its check box and the windows agree.
        m_page->timelineBar()->setSyncControl(true);
        // Set up before the notifications below, so that recordings announced during them are not
        // missed.
        playOnceSearched(at);
    }
    notify(ZEL::NotifyChannelList, &m_channelPointers);
    if (!m_channels.empty())
        notify(ZEL::NotifySelectedChannel, &m_channels.front());
}

void HostWindow::playOnceSearched(const QDateTime &at)
{
    // At most one start is waiting: a newer request replaces an older one whose recordings have
    // not come yet. Before the first request the connection is empty, and disconnecting it does
    // nothing.
    disconnect(m_playAt);
    // Played once that day's recordings are there; an earlier search's are not.
    m_playAt = connect(SourceRecordMgr::of(playView()), &RecordMgr::recordDataChangeded, this,
                       [this, at](const QDateTime *start, const QDateTime *) {
                           if (!start || start->date() != at.date())
                               return;
                           // Cut before playing, so that a later search of the same day does not
                           // throw playback back to this time.
                           disconnect(m_playAt);
                           // The captured time is const inside the lambda, while notify() takes a
                           // plain pointer, hence the copy.
                           QDateTime time = at;
                           notify(ZEL::NotifyPlayFromTime, &time);
                           m_started = true;
                           emit playbackStartedAt();
                       });
}

void HostWindow::onRecordsSearched(const QDateTime *start, const QDateTime *)
{
    SourceRecordMgr *mgr = SourceRecordMgr::of(playView());
    const int cameras = int(mgr->channels().size());
    // Without a day or without cameras an empty result says nothing about recordings, so no
    // message is shown.
    if (!start || !start->isValid() || cameras == 0)
        return;
    bool any = false;
    // The map is read between lock and unlock, and the lock is given back before anything is
    // shown.
    mgr->lockRecordMap();
    for (const auto &channel : mgr->recordMap)
        any = any || !channel.second.empty();
    mgr->unlockRecordMap();
    if (any) {
        // Forgetting the day lets it be told again if a later search finds it empty.
        m_emptyDayTold = QDate();
        return;
    }
    // A search of the same day again (for recordings that came since) tells it no more.
    if (m_emptyDayTold == start->date())
        return;
    m_emptyDayTold = start->date();
    statusBar()->showMessage(tr("No recordings on %1 by the cameras searched (%2).")
                                 .arg(QLocale().toString(start->date(), QLocale::LongFormat))
                                 .arg(cameras),
                             10000);
}

void HostWindow::setBookmarkStore(BookmarkStore *store, const QString &unusableBecause)
{
    SourceRecordMgr *mgr = SourceRecordMgr::of(playView());
    // The panel knows the previous store only until setStore() below. Left connected, that store
    // would go on refreshing the timeline, and twice per change if the same one were set again.
    if (BookmarkStore *previous = m_bookmarks->store())
        disconnect(previous, SIGNAL(changed()), mgr, SLOT(refreshBookmarks()));
    m_bookmarks->setStore(store, unusableBecause);
    if (!store) {
        // With no store the old lookup goes as well, and there is no changed signal to connect.
        mgr->setBookmarkLookup(nullptr);
        return;
    }
    // The timeline marks the bookmarks of each window's camera on its row.
    const QPointer<BookmarkStore> kept(store);
    // The manager keeps this function, which may outlive the store; the guarded pointer turns null
    // then and the lookup returns no times. A bookmark of a range gives its start only.
    mgr->setBookmarkLookup([kept](const QString &channelKey, qint64 fromMs, qint64 toMs) {
        QVector<qint64> times;
        if (!kept || !kept->isOpen())
            return times;
        QString error;
        for (const Bookmark &bookmark : kept->ofChannel(channelKey.toUtf8(), fromMs, toMs, &error))
            times.append(bookmark.startMs);
        return times;
    });
    connect(store, SIGNAL(changed()), mgr, SLOT(refreshBookmarks()));
}

void HostWindow::addBookmark()
{
    const int index = playView()->getSelectedWndIndex();
    const VideoWndInfo *info = videoWndInfo(playView(), index);
    // A window that has a camera but is not playing has no time to take, so it is refused like an
    // empty one.
    if (!info || !info->channelKey || !info->playing) {
        statusBar()->showMessage(tr("The selected window plays no recording to bookmark."), 5000);
        return;
    }
    if (!m_bookmarks->store() || !m_bookmarks->store()->isOpen()) {
        // The panel's status line carries the reason given to setBookmarkStore(), so showing the
        // panel serves as the message.
        m_bookmarks->show();
        return;
    }
    Bookmark bookmark;
    bookmark.channelKey = info->channelKey;
    bookmark.camera = PlayGrid::of(playView())->wndTitle(index);
    bookmark.startMs = PlayGrid::of(playView())->wndPlayTimeMs(index);
    // Equal start and stop make it a bookmark of a moment.
    bookmark.stopMs = bookmark.startMs;
    // A marked range is what the bookmark covers.
    if (m_markIn.isValid() && m_markOut.isValid() && m_markIn < m_markOut) {
        // The marks replace the playing time: with marks at 10:00 and 10:05 and the window at
        // 10:07, the bookmark covers 10:00 to 10:05. They hold times without a camera, so the
        // camera is that of the window selected now.
        bookmark.startMs = m_markIn.toMSecsSinceEpoch();
        bookmark.stopMs = m_markOut.toMSecsSinceEpoch();
    }
    auto *dialog = new BookmarkDialog(bookmark, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, SIGNAL(finished(int)), this, SLOT(onBookmarkDialogDone(int)));
    // open() returns at once; the result arrives in onBookmarkDialogDone(), and the dialog deletes
    // itself after closing.
    dialog->open();
}

void HostWindow::onBookmarkDialogDone(int result)
{
    auto *dialog = qobject_cast<BookmarkDialog *>(sender());
    // The store is looked at again because it may have been taken away while the dialog was open.
    if (!dialog || result != QDialog::Accepted || !m_bookmarks->store())
        return;
    Bookmark bookmark = dialog->bookmark();
    QString error;
    if (!m_bookmarks->store()->save(&bookmark, &error)) {
        statusBar()->showMessage(tr("The bookmark was not saved: %1").arg(error), 8000);
        return;
    }
    // The list is filled with the current search text, so a new bookmark that does not match it is
    // saved but not listed.
    m_bookmarks->reload();
    m_bookmarks->show();
    statusBar()->showMessage(tr("Bookmarked: %1").arg(bookmark.name), 5000);
}

void HostWindow::playFrom(const QByteArray &channelKey, qint64 timeMs)
{
    PlayView *view = playView();
    PlayGrid *grid = PlayGrid::of(view);
    int wnd = -1;
    // The first window that shows the camera wins, and just the windows of the current layout are
    // looked at.
    for (int i = 0; i < grid->wndCount() && wnd < 0; ++i) {
        const VideoWndInfo *info = videoWndInfo(view, i);
        if (info && info->channelKey && channelKey == info->channelKey)
            wnd = i;
    }
    if (wnd < 0) {
        // No window shows the camera, so the selected one is taken over for it.
        wnd = view->getSelectedWndIndex();
        QString name;
        for (const __tagVxChannelParam &channel : m_channels) {
            if (channel.key == channelKey)
                name = channel.name;
        }
        // A key that is not among the channels leaves the name empty; whether the camera can be
        // opened is decided by openChannel().
        if (!grid->openChannel(wnd, channelKey, name)) {
            statusBar()->showMessage(tr("The bookmark's camera is not on this site."), 5000);
            return;
        }
    }
    playInWnd(wnd, timeMs);
}

void HostWindow::playWndFrom(int wnd, const QByteArray &channelKey, qint64 timeMs)
{
    const VideoWndInfo *info = videoWndInfo(playView(), wnd);
    // Stays with the given window while it still shows the camera. If windows 0 and 2 both show it
    // and 2 is asked for, playFrom() would pick 0.
    if (info && info->channelKey && channelKey == info->channelKey)
        playInWnd(wnd, timeMs);
    else
        playFrom(channelKey, timeMs);
}

void HostWindow::playInWnd(int wnd, qint64 timeMs)
{
    PlayView *view = playView();
    // Selected before playing, so that a change of window has already told the page its channel.
    view->setSelectedWndIndex(wnd);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeMs);
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    // On the day already searched the page can jump at once. For another day the calendar is
    // moved, the start is left waiting and the search is begun.
    if (mgr->searchedDayStart().date() == at.date()) {
        QDateTime time = at;
        notify(ZEL::NotifyPlayFromTime, &time);
        return;
    }
    if (auto *calendar = m_page->findChild<Calendar *>())
        calendar->setSelectedDate(at.date());
    // Connected before the search starts, so that a result announced before searchNvrRecord()
    // returns is caught too.
    playOnceSearched(at);
    const QDateTime day = at.date().startOfDay();
    mgr->searchNvrRecord(&day, VxRecordAll);
}

void HostWindow::setChannels(std::vector<__tagVxChannelParam> channels)
{
    m_channels = std::move(channels);
    // The new vector has new elements, so the old pointers are dropped and rebuilt before the page
    // hears of the list.
    m_channelPointers.clear();
    for (__tagVxChannelParam &channel : m_channels)
        m_channelPointers.push_back(&channel);
    notify(ZEL::NotifyChannelList, &m_channelPointers);
}

void HostWindow::onSelectedWndIndexChanged(int index)
{
    const VideoWndInfo *info = videoWndInfo(playView(), index);
    // Stays null for a window without a camera or with one that is not in the list, and the page
    // is then told that no channel is selected.
    __tagVxChannelParam *channel = nullptr;
    if (info && info->channelKey) {
        for (__tagVxChannelParam &candidate : m_channels) {
            if (candidate.key == info->channelKey)
                channel = &candidate;
        }
    }
    notify(ZEL::NotifySelectedChannel, channel);
}

void HostWindow::exportVideo()
{
    // The pointer travels as void*, which forgets its type; the cast fixes it as the address of
    // the QWidget part.
    notify(ZEL::NotifyExport, static_cast<QWidget *>(this));
}

void HostWindow::saveSnapshot()
{
    PlayView *view = playView();
    PlayGrid *grid = PlayGrid::of(view);
    const int selected = view->getSelectedWndIndex();
    std::vector<Snapshot::Request> requests;
    for (int i = 0; i < PlayGrid::MaxWnds; ++i) {
        // With Sync Control each existing window is wanted, otherwise just the selected one.
        // Windows without a picture fall out: of four in step with one blank, three are saved.
        const bool wanted = view->syncControl ? videoWndInfo(view, i) != nullptr : i == selected;
        if (wanted && !grid->wndFrame(i).isNull())
            requests.push_back(snapshotRequest(i));
    }
    if (requests.empty()) {
        statusBar()->showMessage(view->syncControl ? tr("No window shows a picture to save.")
                                                   : tr("The selected window shows no picture to save."),
                                 5000);
        return;
    }
    if (requests.size() == 1)
        m_snapshots->take(requests.front());
    else
        m_snapshots->takeAll(requests);
}

Snapshot::Request HostWindow::snapshotRequest(int wndIndex) const
{
    const PlayGrid *grid = PlayGrid::of(playView());
    Snapshot::Request request;
    // A window without a player leaves the item at its default; the shown frame is put into the
    // request in either case.
    if (const VideoPlayer *video = grid->wndVideo(wndIndex))
        request.item = video->item();
    request.frameMs = grid->wndFrameMs(wndIndex);
    request.camera = grid->wndTitle(wndIndex);
    request.shown = grid->wndFrame(wndIndex);
    request.folder = Snapshot::defaultFolder();
    return request;
}

void HostWindow::onSnapshotSaved(const QString &path)
{
    statusBar()->showMessage(tr("Snapshot saved: %1").arg(path), 8000);
}

void HostWindow::onSnapshotFailed(const QString &message)
{
    statusBar()->showMessage(tr("The snapshot was not saved: %1").arg(message), 8000);
}

void HostWindow::onSnapshotsDone(const QStringList &paths, const QStringList &failures)
{
    const QString notSaved = failures.join(QStringLiteral("; "));
    // The message below takes the folder from the first path, so an empty list has to be handled
    // first.
    if (paths.isEmpty()) {
        statusBar()->showMessage(tr("No snapshot was saved: %1").arg(notSaved), 8000);
        return;
    }
    const int count = int(paths.size());
    // The total is saved plus failed: three paths and one failure read "3 of 4". The folder named
    // is that of the first picture.
    QString message = tr("Snapshots saved: %1 of %2 in %3")
                          .arg(count)
                          .arg(count + int(failures.size()))
                          .arg(QFileInfo(paths.first()).path());
    if (!failures.isEmpty())
        message += QLatin1Char(' ') + tr("Not saved: %1").arg(notSaved);
    statusBar()->showMessage(message, 8000);
}

void HostWindow::notify(int code, void *param)
{
    // What the pointer means depends on the code: the channel list, one channel, a time or a
    // widget. Some callers pass the address of a local variable, so it is good only during the
    // call.
    ZEL::notify(m_page, code, param);
}

void HostWindow::onWndCountChanged(int count)
{
    PlayView *view = playView();
    // Gathered from all windows, also those beyond the new count, so that a camera open in one of
    // them is not opened a second time.
    QSet<QByteArray> shown;
    for (int i = 0; i < PlayGrid::MaxWnds; ++i) {
        const VideoWndInfo *info = videoWndInfo(view, i);
        if (info && info->channelKey)
            shown.insert(QByteArray(info->channelKey));
    }
    // Moves only forward, because a camera once shown stays in the set. With channels A to E, A in
    // window 0, C in window 1 and a count of 4, window 2 gets B and window 3 gets D.
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const VideoWndInfo *info = videoWndInfo(view, i);
        if (!info || info->channelKey)
            continue;
        while (next < m_channels.size() && shown.contains(m_channels[next].key))
            ++next;
        // The cameras have run out, so the windows that remain stay empty.
        if (next == m_channels.size())
            return;
        PlayGrid::of(view)->openChannel(i, m_channels[next].key, m_channels[next].name);
        // Noted at once; otherwise the next empty window would be given the same camera.
        shown.insert(m_channels[next].key);
    }
}

QDateTime HostWindow::selectedTime()
{
    const int index = playView()->getSelectedWndIndex();
    const VideoWndInfo *info = videoWndInfo(playView(), index);
    if (!info || !info->channelKey || !info->playing) {
        statusBar()->showMessage(tr("The selected window plays no recording to mark."), 5000);
        // An invalid time tells the callers that there is nothing to mark. The message is already
        // shown, so they just return.
        return QDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(PlayGrid::of(playView())->wndPlayTimeMs(index));
}

void HostWindow::setMarkIn()
{
    const QDateTime time = selectedTime();
    if (!time.isValid())
        return;
    m_markIn = time;
    // Keeps the rule that an out mark lies after the in mark: with an out mark at 10:05, a new in
    // mark at 10:06 clears it, and one at 10:04 leaves it.
    if (m_markOut.isValid() && !(m_markIn < m_markOut))
        m_markOut = QDateTime();
    statusBar()->showMessage(tr("In mark: %1").arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))), 8000);
}

void HostWindow::setMarkOut()
{
    const QDateTime time = selectedTime();
    if (!time.isValid())
        return;
    // A time at or before the in mark is refused, and an out mark set earlier stays as it was.
    if (!m_markIn.isValid() || !(m_markIn < time)) {
        statusBar()->showMessage(tr("Mark the range's start ([) before its end."), 8000);
        return;
    }
    m_markOut = time;
    // The second mark completes the range, so the export dialog opens right away.
    exportRange();
}

void HostWindow::exportRange()
{
    PlayView *view = playView();
    PlayGrid *grid = PlayGrid::of(view);
    std::vector<RangeExport::Camera> inStep;
    QStringList names;
    for (int i = 0; i < grid->wndCount(); ++i) {
        const VideoWndInfo *info = videoWndInfo(view, i);
        if (!info || !info->channelKey)
            continue;
        const QByteArray key(info->channelKey);
        // A camera shown in two windows is taken once, under the title of the first.
        if (std::none_of(inStep.begin(), inStep.end(), [&key](const RangeExport::Camera &c) { return c.key == key; })) {
            inStep.push_back({key, grid->wndTitle(i)});
            names << grid->wndTitle(i);
        }
    }
    // The choices run from the windows in step to the selected window to the other cameras one by
    // one. With Gate and Yard in step and Yard selected, they are Gate with Yard, Yard, and Gate.
    std::vector<RangeExportDialog::Choice> choices;
    const VideoWndInfo *selected = videoWndInfo(view, view->getSelectedWndIndex());
    const QString selectedName = grid->wndTitle(view->getSelectedWndIndex());
    if (view->syncControl && !inStep.empty())
        choices.push_back({tr("Windows in step: %1").arg(names.join(QStringLiteral(", "))), inStep});
    if (selected && selected->channelKey)
        choices.push_back({tr("Selected window: %1").arg(selectedName), {{QByteArray(selected->channelKey), selectedName}}});
    for (const RangeExport::Camera &camera : inStep) {
        if (camera.name != selectedName || !selected)
            choices.push_back({camera.name, {camera}});
    }
    // The start is the in mark, else the time of the selected playing window, else one minute
    // before now.
    QDateTime from = m_markIn;
    if (!from.isValid() && selected && selected->playing)
        from = QDateTime::fromMSecsSinceEpoch(grid->wndPlayTimeMs(view->getSelectedWndIndex()));
    if (!from.isValid())
        from = QDateTime::currentDateTime().addSecs(-60);
    // An out mark exists only together with an earlier in mark, so it always lies after the start
    // chosen above. Without one the range is a minute long.
    const QDateTime to = m_markOut.isValid() ? m_markOut : from.addSecs(60);
    // The default applies until a range dialog has been accepted; from then on its folder is
    // offered again.
    if (m_rangeFolder.isEmpty())
        m_rangeFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/nvrplayback");
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    auto *dialog = new RangeExportDialog(choices, from, to, m_rangeFolder, mgr->recordSource(), searchedRecordings(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, SIGNAL(finished(int)), this, SLOT(onRangeDialogDone(int)));
    dialog->open();
}

void HostWindow::exportBookmarkRange(const QByteArray &channelKey, const QString &camera, qint64 startMs, qint64 stopMs)
{
    if (m_rangeFolder.isEmpty())
        m_rangeFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/nvrplayback");
    // The bookmark brings its camera and its range, so there is a single choice and the two marks
    // are neither read nor changed.
    const std::vector<RangeExportDialog::Choice> choices{{camera, {{channelKey, camera}}}};
    auto *dialog = new RangeExportDialog(choices, QDateTime::fromMSecsSinceEpoch(startMs),
                                         QDateTime::fromMSecsSinceEpoch(stopMs), m_rangeFolder,
                                         SourceRecordMgr::of(playView())->recordSource(), searchedRecordings(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, SIGNAL(finished(int)), this, SLOT(onRangeDialogDone(int)));
    dialog->open();
}

RangeExport::RecordingsOf HostWindow::searchedRecordings() const
{
    // The day the windows show was searched already: an NVR is not asked again on this thread.
    QPointer<SourceRecordMgr> mgr = SourceRecordMgr::of(playView());
    // The returned function is handed on and may be called after the manager is gone, which the
    // guarded pointer catches. It copies the recordings under the lock, so that the caller works
    // on its own list; a camera that is not in the map gives an empty one.
    return [mgr](const RangeExport::Camera &camera) {
        std::vector<VxRecordElementParam> recordings;
        if (!mgr)
            return recordings;
        mgr->lockRecordMap();
        const auto found = mgr->recordMap.find(QString::fromUtf8(camera.key));
        if (found != mgr->recordMap.end())
            recordings = found->second;
        mgr->unlockRecordMap();
        return recordings;
    };
}

void HostWindow::onRangeDialogDone(int result)
{
    auto *dialog = qobject_cast<RangeExportDialog *>(sender());
    if (!dialog || result != QDialog::Accepted)
        return;
    // The dialog goes while the export runs: what it says is taken now.
    const std::vector<RangeExport::Camera> cameras = dialog->cameras();
    const QDateTime from = dialog->from();
    const QDateTime to = dialog->to();
    // Brings what was typed to one absolute form: on Windows, C:\clips\..\out becomes C:/out.
    const QString folder = QDir::cleanPath(QDir(QDir::fromNativeSeparators(dialog->folder())).absolutePath());
    // Kept even if the folder cannot be created, so the next dialog offers the same entry for
    // correction.
    m_rangeFolder = folder;
    const QString title = tr("Export Range");
    if (!QDir().mkpath(folder)) {
        OperatorMessage(title, {tr("%1: the folder cannot be created").arg(folder)}).tell();
        return;
    }
    // Shared, because the job is made from the range and its refusals are still read after the job
    // has been moved into the queue.
    auto range = std::make_shared<RangeExport>(SourceRecordMgr::of(playView())->recordSource(), from, to,
                                               searchedRecordings());
    ExportQueue::Job job = RangeExportJob::of(range, cameras, folder, FileExportModel::instance()->manifestKeyFolder());
    // Counted before the job is moved away. A camera that was refused has no file, so three
    // cameras with one refused read "2 of 3".
    const int files = int(job.files.size());
    if (files > 0) {
        m_exportQueue->enqueue(std::move(job));
        statusBar()->showMessage(tr("Range export queued: %1 of %2 cameras to %3").arg(files).arg(cameras.size()).arg(folder),
                                 10000);
    }
    // Asked whether or not a job was queued, since part of the cameras may be written while others
    // are refused.
    if (!range->refused().isEmpty())
        OperatorMessage(title, range->refused(), tr("These cameras' video of the range was not written.")).tell();
}

void HostWindow::onExportJobEnded(int row)
{
    const QString summary = m_exportQueue->summary(row);
    switch (m_exportQueue->state(row)) {
    case ExportQueue::Done:
        statusBar()->showMessage(tr("Exported: %1").arg(summary), 10000);
        break;
    case ExportQueue::Cancelled:
        statusBar()->showMessage(tr("Export cancelled: %1").arg(summary), 10000);
        break;
    // Any end other than done or cancelled is told as one with failures.
    default:
        statusBar()->showMessage(tr("Export ended with failures, see the export queue: %1").arg(summary), 10000);
        break;
    }
}
