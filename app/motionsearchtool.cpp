/*
 * Leads a motion search from the menu entry to the marked hits. enterRegionMode fixes the window
 * to search and lets the user draw on it; startSearch gathers the regions, span and clips into a
 * request, leaves that mode and hands the request to a MotionSearchRun. The run's signals come
 * back here and go on to the panel and the record manager. One run at most is current: m_run is
 * null when there is none, and a new search cancels the one before.
 */
#include "motionsearchtool.h"

#include "hostwindow.h"
#include "motionclips.h"
#include "motionpanel.h"
#include "motionsearchbar.h"
#include "motionsearchrun.h"
#include "playgrid.h"
#include "playview.h"
#include "sourcerecordmgr.h"
#include "videowndrecord.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>

MotionSearchTool::MotionSearchTool(HostWindow *window)
    : QObject(window)
    , m_window(window)
    , m_action(new QAction(tr("Motion search..."), this))
    , m_bar(new MotionSearchBar(window))
    , m_panel(new MotionPanel(window))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), window))
{
    m_action->setObjectName(QStringLiteral("motionSearchAction"));
    QMenu *menu = PlayGrid::of(window->playView())->menu();
    // A QMenu hides the tool tips of its actions by default, and here the tool tip tells why the
    // entry is disabled.
    menu->setToolTipsVisible(true);
    menu->addAction(m_action);
    // The state is worked out anew each time the menu opens, so it fits the record source of that
    // moment.
    connect(menu, SIGNAL(aboutToShow()), this, SLOT(updateAction()));
    connect(m_action, SIGNAL(triggered()), this, SLOT(enterRegionMode()));

    window->addToolBarBreak();
    window->addToolBar(m_bar);
    m_bar->hide();
    window->addDockWidget(Qt::RightDockWidgetArea, m_panel);
    m_panel->hide();
    m_escape->setContext(Qt::WindowShortcut);
    // Escape is taken only while regions are being drawn; otherwise the key stays free for the
    // rest of the window.
    m_escape->setEnabled(false);
    connect(m_escape, SIGNAL(activated()), this, SLOT(leaveRegionMode()));
    connect(m_bar, SIGNAL(cancelRequested()), this, SLOT(leaveRegionMode()));
    connect(m_bar, SIGNAL(clearRequested()), this, SLOT(clearRegions()));
    connect(m_bar, SIGNAL(startRequested()), this, SLOT(startSearch()));
    connect(m_panel, SIGNAL(cancelRequested()), this, SLOT(cancelSearch()));
    connect(m_panel, SIGNAL(playRequested(int,QByteArray,qint64)), window, SLOT(playWndFrom(int,QByteArray,qint64)));
    connect(PlayGrid::of(window->playView()), SIGNAL(regionsChanged()), this, SLOT(onRegionsChanged()));
}

bool MotionSearchTool::sourceSearchable() const
{
    return MotionClips::searchable(SourceRecordMgr::of(m_window->playView())->recordSource().get());
}

void MotionSearchTool::updateAction()
{
    const bool searchable = sourceSearchable();
    m_action->setEnabled(searchable);
    m_action->setToolTip(searchable ? tr("Search the selected window's recordings for motion in rectangles drawn on its picture")
                                    : tr("Motion search is not offered for this source: it reads recordings folders and ONVIF NVRs only."));
}

void MotionSearchTool::tell(const QString &message)
{
    m_window->statusBar()->showMessage(message, 8000);
}

// Checks the source again, because the action's state is only refreshed when the menu opens. The
// mode also needs a window with a channel and a current frame, as the regions are drawn on that
// frame.
void MotionSearchTool::enterRegionMode()
{
    if (!sourceSearchable()) {
        tell(tr("Motion search is not offered for this source: it reads recordings folders and ONVIF NVRs only."));
        return;
    }
    PlayView *view = m_window->playView();
    PlayGrid *grid = PlayGrid::of(view);
    const int wnd = view->getSelectedWndIndex();
    const VideoWndInfo *info = videoWndInfo(view, wnd);
    if (!info || !info->channelKey || grid->wndFrame(wnd).isNull()) {
        tell(tr("The selected window shows no picture to draw on."));
        return;
    }
    // Window, key and title are remembered here, so selecting another window while drawing does
    // not change what is searched. The title has to be set before regionsChanged arrives, since
    // onRegionsChanged puts it in the bar's hint.
    m_modeWnd = wnd;
    m_modeKey = info->channelKey;
    m_modeCamera = grid->wndTitle(wnd);
    grid->beginRegions(wnd);
    m_bar->show();
    m_escape->setEnabled(true);
}

void MotionSearchTool::leaveRegionMode()
{
    PlayGrid::of(m_window->playView())->endRegions();
    m_bar->hide();
    m_escape->setEnabled(false);
    // Marks the mode as off; startSearch does nothing while this is negative.
    m_modeWnd = -1;
}

void MotionSearchTool::clearRegions()
{
    PlayGrid::of(m_window->playView())->clearRegions();
}

void MotionSearchTool::onRegionsChanged()
{
    m_bar->setCamera(m_modeCamera, int(PlayGrid::of(m_window->playView())->regions().size()));
}

// Everything that can refuse the search comes before cancelSearch, so a bad span leaves a running
// search and its hits alone.
void MotionSearchTool::startSearch()
{
    PlayView *view = m_window->playView();
    PlayGrid *grid = PlayGrid::of(view);
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    const int wnd = m_modeWnd;
    if (wnd < 0)
        return;
    // Without a valid searched day, the day the window is playing is taken.
    QDate day = mgr->searchedDayStart().date();
    if (!day.isValid())
        day = QDateTime::fromMSecsSinceEpoch(grid->wndPlayTimeMs(wnd)).date();
    MotionSearchRun::Request request;
    if (!m_bar->span(day, &request.options.from, &request.options.to)) {
        tell(tr("The search's start must come before its end."));
        return;
    }
    request.options.sensitivity = MotionDetector::Sensitivity(m_bar->sensitivity());
    // Read while region mode is still on, before leaveRegionMode ends it below.
    request.frameRegions = grid->regions();
    request.frameSize = grid->wndFrame(wnd).size();
    request.clips = MotionClips::of(mgr->recordSource().get(), m_modeKey, request.options.from, request.options.to);
    // Must come before beginSearch: it reports the old search's end to the panel, which would
    // otherwise overwrite the new status.
    cancelSearch();
    // The window's marks of its search before go; other windows keep theirs.
    if (m_marked.contains(wnd))
        mgr->clearMotionHits(QString::fromUtf8(m_marked.value(wnd)));
    // The window may show another channel than at its last search. If that was A and it is now B,
    // the marks of both are cleared, and B is noted for next time.
    mgr->clearMotionHits(QString::fromUtf8(m_modeKey));
    m_marked.insert(wnd, m_modeKey);
    m_runKey = m_modeKey;
    const QLocale locale;
    // A whole-day span ends at 00:00 of the next day, which would read as an end before the start,
    // so it is written as 24:00:00.
    const QString what = tr("%1, %2 %3 to %4")
                             .arg(m_modeCamera, locale.toString(day, QLocale::ShortFormat),
                                  locale.toString(request.options.from.time(), QStringLiteral("HH:mm:ss")),
                                  request.options.to.date() > day ? QStringLiteral("24:00:00")
                                                                  : locale.toString(request.options.to.time(), QStringLiteral("HH:mm:ss")));
    m_panel->beginSearch(wnd, m_modeKey, what, int(request.clips.size()));
    m_panel->show();
    leaveRegionMode();
    // The panel already says that there is no recording, so no run is created and m_run stays
    // null.
    if (request.clips.isEmpty())
        return;
    m_run = new MotionSearchRun(this);
    connect(m_run, SIGNAL(hitFound(qint64,qint64,double,QImage)), this, SLOT(onHit(qint64,qint64,double,QImage)));
    connect(m_run, SIGNAL(progress(int,int)), this, SLOT(onProgress(int,int)));
    connect(m_run, SIGNAL(finished(bool,QStringList)), this, SLOT(onFinished(bool,QStringList)));
    // The run deletes itself when it finishes. This connection has the run as its receiver, so it
    // survives the disconnect in cancelSearch and a cancelled run is still freed.
    connect(m_run, SIGNAL(finished(bool,QStringList)), m_run, SLOT(deleteLater()));
    m_run->start(request);
}

// Does nothing when no search is running, so startSearch can call it every time.
void MotionSearchTool::cancelSearch()
{
    if (!m_run)
        return;
    // It ends on its own thread and goes once it has; what it still says is not heard.
    m_run->cancel();
    // Cuts only the connections to this object. A finished handled from the old run would reset
    // m_run after a newer search had set it.
    disconnect(m_run, nullptr, this, nullptr);
    m_run = nullptr;
    // The panel is told here because the run's own finished is no longer listened to. Hits already
    // found stay in the table.
    m_panel->searchEnded(true, QStringList());
}

void MotionSearchTool::onHit(qint64 startMs, qint64 endMs, double peak, const QImage &peakPicture)
{
    m_panel->addHit(startMs, endMs, peak, peakPicture);
    // Marked under the key of the running search, not m_modeKey, which changes if the user starts
    // drawing on another window meanwhile.
    SourceRecordMgr::of(m_window->playView())->addMotionHit(QString::fromUtf8(m_runKey), startMs, endMs);
}

void MotionSearchTool::onProgress(int searched, int total)
{
    m_panel->setProgress(searched, total);
}

// Only forgets the run, whose deletion is left to its deleteLater connection.
void MotionSearchTool::onFinished(bool cancelled, const QStringList &skipped)
{
    m_run = nullptr;
    m_panel->searchEnded(cancelled, skipped);
}
