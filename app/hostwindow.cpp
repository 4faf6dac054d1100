#include "hostwindow.h"

#include "calendar.h"
#include "elementnotify.h"
#include "nvrtimelinebar.h"
#include "playbackshortcuts.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmgr.h"
#include "sourcerecordmgr.h"
#include "videowndrecord.h"
#include "zelnvrplaypage.h"

#include <QSet>

#include <QToolBar>

HostWindow::HostWindow(std::vector<__tagVxChannelParam> channels, QWidget *parent)
    : QMainWindow(parent)
    , m_channels(std::move(channels))
    , m_page(new ZelNvrPlayPage(this))
{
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

    new PlaybackShortcuts(this, m_page->timelineBar(), playView());
    // As the client does: the selected window's camera is the selected channel, so that the
    // file list and an export always belong to it.
    connect(playView(), SIGNAL(selectedWndIndexChanged(int)), this,
            SLOT(onSelectedWndIndexChanged(int)));
    connect(PlayGrid::of(playView()), SIGNAL(wndCountChanged(int)), this, SLOT(onWndCountChanged(int)));
    resize(1400, 860);
}

PlayView *HostWindow::playView() const
{
    return m_page->playView();
}

HostWindow::~HostWindow()
{
    m_page->unInit(nullptr);
}

void HostWindow::startPlayback(const QDateTime &at, const QDate &day)
{
    const QDate shown = at.isValid() ? at.date() : day;
    if (shown.isValid()) {
        if (auto *calendar = m_page->findChild<Calendar *>())
            calendar->setSelectedDate(shown);
    }
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    PlayView *view = playView();
    for (int i = 0; i < 4 && i < int(m_channels.size()); ++i)
        PlayGrid::of(view)->openChannel(i, m_channels[i].key, m_channels[i].name);
    if (at.isValid()) {
        // Through the control bar, so that its check box and the windows agree.
        m_page->timelineBar()->setSyncControl(true);
        // Played once that day's recordings are there; an earlier search's are not.
        m_playAt = connect(SourceRecordMgr::of(view), &RecordMgr::recordDataChangeded, this,
                           [this, at](const QDateTime *start, const QDateTime *) {
                               if (!start || start->date() != at.date())
                                   return;
                               disconnect(m_playAt);
                               QDateTime time = at;
                               notify(ZEL::NotifyPlayFromTime, &time);
                               m_started = true;
                               emit playbackStartedAt();
                           });
    }
    notify(ZEL::NotifyChannelList, &m_channelPointers);
    if (!m_channels.empty())
        notify(ZEL::NotifySelectedChannel, &m_channels.front());
}

void HostWindow::setChannels(std::vector<__tagVxChannelParam> channels)
{
    m_channels = std::move(channels);
    m_channelPointers.clear();
    for (__tagVxChannelParam &channel : m_channels)
        m_channelPointers.push_back(&channel);
    notify(ZEL::NotifyChannelList, &m_channelPointers);
}

void HostWindow::onSelectedWndIndexChanged(int index)
{
    const VideoWndInfo *info = videoWndInfo(playView(), index);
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
    notify(ZEL::NotifyExport, static_cast<QWidget *>(this));
}

void HostWindow::notify(int code, void *param)
{
    ZEL::notify(m_page, code, param);
}

void HostWindow::onWndCountChanged(int count)
{
    PlayView *view = playView();
    QSet<QByteArray> shown;
    for (int i = 0; i < PlayGrid::MaxWnds; ++i) {
        const VideoWndInfo *info = videoWndInfo(view, i);
        if (info && info->channelKey)
            shown.insert(QByteArray(info->channelKey));
    }
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const VideoWndInfo *info = videoWndInfo(view, i);
        if (!info || info->channelKey)
            continue;
        while (next < m_channels.size() && shown.contains(m_channels[next].key))
            ++next;
        if (next == m_channels.size())
            return;
        PlayGrid::of(view)->openChannel(i, m_channels[next].key, m_channels[next].name);
        shown.insert(m_channels[next].key);
    }
}
