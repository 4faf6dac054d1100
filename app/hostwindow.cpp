#include "hostwindow.h"

#include "playview.h"
#include "zelnvrplaypage.h"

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

    resize(1400, 860);
}

HostWindow::~HostWindow()
{
    m_page->unInit(nullptr);
}

void HostWindow::startPlayback()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    if (auto *playView = m_page->findChild<PlayView *>()) {
        for (int i = 0; i < 4 && i < int(m_channels.size()); ++i)
            playView->openChannel(i, m_channels[i].key, m_channels[i].name);
    }
    notify(ZEL::NotifyChannelList, &m_channelPointers);
    if (!m_channels.empty())
        notify(ZEL::NotifySelectedChannel, &m_channels.front());
}

void HostWindow::exportVideo()
{
    notify(ZEL::NotifyExport, static_cast<QWidget *>(this));
}

void HostWindow::notify(int code, void *param)
{
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    m_page->setNotify(&record);
}
