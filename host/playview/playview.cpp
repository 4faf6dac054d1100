#include "playview.h"

#include "playgrid.h"
#include "videowndrecord.h"

#include <QDropEvent>
#include <QMenu>

PlayView::PlayView(QWidget *parent)
    : QFrame(parent)
    , m_grid(new PlayGrid(this))
{
    setMinimumSize(320, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(true);
}

PlayView::~PlayView() = default;

void PlayView::preSetTab()
{
    IClientUiElement::preSetTab();
}

void PlayView::setTab(ZEL::TabType tab)
{
    IClientUiElement::setTab(tab);
}

void PlayView::setState(ZEL::StateType state)
{
    IClientUiElement::setState(state);
}

void PlayView::setMode(ZEL::ModeType mode)
{
    IClientUiElement::setMode(mode);
}

void PlayView::init(ZEL::TabType tab, ZEL::StateType state, void *)
{
    setTab(tab);
    setState(state);
    m_grid->init();
}

void PlayView::unInit(void *)
{
    m_grid->unInit();
}

void PlayView::setNotify(const ZEL::_NOTIFY_PARAM *notify)
{
    m_grid->setNotify(notify);
}

void PlayView::setEvent(const __tagVxEventInfo *, int, int) {}

void *PlayView::menu()
{
    return m_grid->menu();
}

void PlayView::setLayoutType(__enumVxViewLayoutType layout, __enumVxViewLayoutTypeProperty)
{
    m_grid->setLayoutType(layout);
}

int PlayView::getSelectedWndIndex()
{
    return m_grid->selectedWndIndex();
}

const void *PlayView::getVideoWndInfo(int index)
{
    return m_grid->videoWndInfo(index);
}

void PlayView::setSelectedWndIndex(int index)
{
    m_grid->setSelectedWndIndex(index);
}

void PlayView::paintEvent(QPaintEvent *event)
{
    m_grid->paint(event);
}

void PlayView::mousePressEvent(QMouseEvent *event)
{
    m_grid->mousePress(event);
}

void PlayView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_grid->mouseDoubleClick(event);
}

void PlayView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_grid->resized();
}

void PlayView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_grid->acceptsDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_grid->acceptsDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayView::dropEvent(QDropEvent *event)
{
    if (m_grid->drop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}
