/*
 * Shows a day of recordings as rows under a time scale, and turns mouse input into scrolling,
 * window selection and seeking. The view is held as the start of the day, the time at the left
 * end, a scroll offset in pixels and a scale in milliseconds per pixel; rebuildView keeps these in
 * step and ends in updateButtons, which also asks for the repaint. Painting goes through one
 * drawer per row, and ChannelDataDrawer takes its values from the snapshot made by paintState. One
 * timer repaints every second while the widget is initialised, and another lets a drag glide to a
 * stop. The play view and record manager are set by init, and unInit undoes its connections.
 */
#include "nvrtimeline.h"

#include "channeldatadrawer.h"
#include "pageplatform.h"
#include "pagewidgets.h"
#include "playcontroller.h"
#include "playview.h"
#include "pointertimedrawer.h"
#include "recordmgr.h"
#include "tickmarksdrawer.h"
#include "timelinegeometry.h"
#include "timelinepaintstate.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <QWheelEvent>

#include <memory>

namespace Geometry = TimelineGeometry;

namespace {

const qint64 kDayMs = 86400000; // an ordinary day; on the days the clocks change it differs
const int kInertiaIntervalMs = 40;
const int kDragSpeedUnitMs = 25;
const int kPlayIntervalMs = 1000;

} // namespace

NvrTimeline::NvrTimeline(QWidget *parent)
    : QWidget(parent)
    , dayStart(QDate::currentDate().startOfDay())
    , viewStart(dayStart)
{
    // The lambda shares ownership of the timer, which therefore lives as long as any copy of the
    // clock.
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    clock = [elapsed] { return elapsed->elapsed(); };

    inertiaTimer = new QTimer(this);
    connect(inertiaTimer, SIGNAL(timeout()), this, SLOT(onTimerInertia()));

    setFixedHeight(Geometry::height);
    setMouseTracking(true);

    playTimer = new QTimer(this);
    connect(playTimer, SIGNAL(timeout()), this, SLOT(onTimerPlay()));

    playingPositionPixmap = PageWidgets::skinPixmap(QStringLiteral("playing-position.png"));
    selectFlagPixmap = PageWidgets::skinPixmap(QStringLiteral("timeline-select-flag.png"));

    // Drawers and buttons must exist before setDay, which ends in updateButtons and uses the
    // buttons at once.
    createDrawers();
    createButtons();
    setDay(QDateTime::currentDateTime());
}

NvrTimeline::~NvrTimeline()
{
    // The drawers are created without a parent, so they are deleted by hand; the timers and
    // buttons go with the widget.
    deleteDrawers();
}

void NvrTimeline::init(ZEL::TabType tab, ZEL::StateType state, void *context)
{
    setTab(tab);
    setState(state);
    playView = static_cast<PlayView *>(context);
    recordMgr = playView ? zelRecordMgr(playView) : nullptr;
    if (recordMgr) {
        connect(recordMgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
                this, SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
    }
    // Needs recordMgr to be set already, since it searches that object's methods and connects to
    // its signals.
    findMarkLookups();
    update();
    // The regular repaint moves the play markers along even when no input arrives.
    playTimer->start(kPlayIntervalMs);
}

void NvrTimeline::unInit(void *)
{
    playTimer->stop();
    if (recordMgr) {
        disconnect(recordMgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
                   this, SLOT(onRecordDataChangeded(const QDateTime *, const QDateTime *)));
        // A valid lookup means that findMarkLookups connected the matching signal, so the lookups
        // may be cleared only after these disconnects.
        if (bookmarkTimes.isValid())
            disconnect(recordMgr, SIGNAL(bookmarksChanged()), this, SLOT(update()));
        if (motionHits.isValid())
            disconnect(recordMgr, SIGNAL(motionHitsChanged()), this, SLOT(update()));
    }
    bookmarkTimes = QMetaMethod();
    motionHits = QMetaMethod();
}

void NvrTimeline::findMarkLookups()
{
    // A client's manager need not know bookmarks or motion: the rows then show none.
    bookmarkTimes = findTimesMethod("bookmarkTimes(QString,QDate)", "bookmarksChanged()");
    if (bookmarkTimes.isValid())
        connect(recordMgr, SIGNAL(bookmarksChanged()), this, SLOT(update()), Qt::UniqueConnection);
    motionHits = findTimesMethod("motionHits(QString,QDate)", "motionHitsChanged()");
    if (motionHits.isValid())
        connect(recordMgr, SIGNAL(motionHitsChanged()), this, SLOT(update()), Qt::UniqueConnection);
}

// Finds an optional method of the record manager by its signature. It counts only if it returns a
// list of qint64 and the signal announcing changes exists too; otherwise the result is an invalid
// QMetaMethod, which callers test with isValid. Without a manager the index stays -1, and the test
// below stops before it touches the null meta object.
QMetaMethod NvrTimeline::findTimesMethod(const char *method, const char *changed) const
{
    const QMetaObject *meta = recordMgr ? recordMgr->metaObject() : nullptr;
    const int index = meta ? meta->indexOfMethod(method) : -1;
    // By name: moc keeps the alias qint64, which the type system knows under another name.
    if (index < 0 || meta->indexOfSignal(changed) < 0
        || QMetaObject::normalizedType(meta->method(index).typeName()) != QMetaObject::normalizedType("QVector<qint64>"))
        return QMetaMethod();
    return meta->method(index);
}

void NvrTimeline::setNotify(const ZEL::_NOTIFY_PARAM *) {}

void NvrTimeline::setEvent(const __tagVxEventInfo *, int, int) {}

void NvrTimeline::setWndCount(int count)
{
    m_wndCount = count;
    m_firstWndIndex = 0;
    updateButtons();
}

void NvrTimeline::setSyncControl(bool on)
{
    syncControl = on;
    update();
}

unsigned int NvrTimeline::visibleStartTime() const
{
    // Saturate rather than wrap: a day outside the 32-bit range must not read as another one.
    const qint64 secs = timeAt(Geometry::headerWidth).toSecsSinceEpoch();
    return unsigned(qBound<qint64>(0, secs, 0xffffffffLL));
}

QDateTime NvrTimeline::timeAt(int x) const
{
    // The same static function serves the drawers through their paint state, so a click hits the
    // time that was painted under it.
    return TimelinePaintState::timeAt(dayStart, m_scrollOffset, m_msPerPixel, x);
}

// Copies the view for one drawing pass. A value added for the drawers has to be copied here as
// well, or they see its default.
TimelinePaintState NvrTimeline::paintState() const
{
    TimelinePaintState state;
    state.width = width();
    state.zoomLevel = m_zoomLevel;
    state.msPerPixel = m_msPerPixel;
    state.scrollOffset = m_scrollOffset;
    state.dayStart = dayStart;
    state.viewStart = viewStart;
    state.firstWndIndex = m_firstWndIndex;
    state.selectedWndIndex = m_selectedWndIndex;
    state.playView = playView;
    state.recordMgr = recordMgr;
    state.bookmarkTimes = bookmarkTimes;
    state.motionHits = motionHits;
    state.mousePos = mousePos;
    state.pressed = pressed;
    state.hoverRow = hoverRow;
    state.syncControl = syncControl;
    state.tickMaskColor = m_tickMaskColor;
    state.headerBkColor = m_headerBkColor;
    state.headerTextColor = m_headerTextColor;
    state.pointedTimeColor = m_pointedTimeColor;
    state.dataGrooveBkColor = m_dataGrooveBkColor;
    state.playingPositionPixmap = playingPositionPixmap;
    state.selectFlagPixmap = selectFlagPixmap;
    return state;
}

void NvrTimeline::setClock(Clock newClock)
{
    // An empty clock is ignored and the current one stays, because press and release call it
    // unchecked.
    if (newClock)
        clock = std::move(newClock);
}

// Selects a window from outside: unlike a click, this emits no selectedWndIndexChanged. Indexes
// outside 0 to 15 and the current one are ignored.
void NvrTimeline::setSelectedWndIndex(int index)
{
    if (index < 0 || index > 15 || index == m_selectedWndIndex)
        return;
    m_selectedWndIndex = index;
    // Puts the selected window in the top row unless that would leave rows empty at the end: with
    // 16 windows and index 15, the first row shows window 16 - windowRows.
    m_firstWndIndex = qMin(index, qMax(m_wndCount - Geometry::windowRows, 0));
    updateButtons();
}

void NvrTimeline::onZoomInBtnClicked()
{
    // Levels run from 0 to 5 and index zoomStepTable; setZoomLevel checks nothing itself, so the
    // limits are kept here and in the zoom-out slot.
    if (m_zoomLevel != 5)
        setZoomLevel(m_zoomLevel + 1);
}

void NvrTimeline::onZoomOutBtnClicked()
{
    if (m_zoomLevel != 0)
        setZoomLevel(m_zoomLevel - 1);
}

void NvrTimeline::onMoveLeftBtnClicked()
{
    rebuildView(ViewChange::Scroll, 0);
}

void NvrTimeline::onMoveRightBtnClicked()
{
    scrollTo(m_maxScrollOffset);
}

void NvrTimeline::onRowUpBtnClicked()
{
    if (m_firstWndIndex != 0) {
        --m_firstWndIndex;
        updateButtons();
    }
}

void NvrTimeline::onRowDownBtnClicked()
{
    // The first test matters with fewer windows than rows: the second alone would then hold at
    // every step and let the index grow without end.
    if (m_wndCount >= Geometry::windowRows && m_firstWndIndex + Geometry::windowRows != m_wndCount) {
        ++m_firstWndIndex;
        updateButtons();
    }
}

void NvrTimeline::onTimerPlay()
{
    update();
}

void NvrTimeline::onRecordDataChangeded(const QDateTime *st, const QDateTime *)
{
    // A start time moves the view to its day, scrolled to the beginning, and sets the play time; a
    // null one just repaints.
    if (st) {
        setDay(*st);
        if (playView)
            zelPlayController(playView)->setPlayTime(*st);
    }
    update();
}

// One step of the glide. The speed drops before it is used: at 5 pixels with a deceleration of 1,
// the steps are 4, 3, 2 and 1, then the timer stops. scrollTo keeps the offset in range, so a
// glide that reaches an end stays there until the speed runs out.
void NvrTimeline::onTimerInertia()
{
    if (inertiaSpeed > 0)
        inertiaSpeed -= inertiaDeceleration;
    else if (inertiaSpeed < 0)
        inertiaSpeed += inertiaDeceleration;

    if (inertiaSpeed == 0) {
        if (inertiaTimer->isActive())
            inertiaTimer->stop();
    } else {
        scrollTo(m_scrollOffset + inertiaSpeed);
    }
}

void NvrTimeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Pressing the button catches a view that is still gliding.
    if (inertiaTimer->isActive())
        inertiaTimer->stop();
    pressed = true;
    dragPos = event->pos();
    pressClock = quint32(clock());
}

void NvrTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ArrowCursor);
    // The distance is the net one: a drag that returns to its starting point counts as a click.
    if (dragDistance != 0) {
        startInertia();
    } else {
        // The row under the release: the last hover may lie elsewhere, or outside.
        const int row = Geometry::inDataArea(event->pos(), width()) ? rowAt(event->pos()) : -1;
        if (row >= Geometry::firstWindowRow && row <= Geometry::lastWindowRow) {
            // The same mapping from row to window as in ChannelDataDrawer::draw; the two must
            // change together.
            const int wnd = row + m_firstWndIndex - Geometry::firstWindowRow;
            if (wnd != m_selectedWndIndex) {
                m_selectedWndIndex = wnd;
                emit selectedWndIndexChanged(wnd);
                update();
            }
        }
        // Clicks outside the window rows seek too; they leave the selection alone.
        seekTo(timeAt(event->pos().x()));
    }
    pressed = false;
    dragDistance = 0;
}

void NvrTimeline::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    mousePos = pos;
    if (!Geometry::inDataArea(pos, width())) {
        // Marks that the pointer is over no time; leaveEvent sets the same values. dragPos is left
        // alone, so a drag that comes back into the area scrolls by the whole distance missed.
        mousePos = QPoint(-1, -1);
        hoverRow = -1;
    } else {
        const int row = rowAt(pos);
        // Between two rows the last hovered row is kept.
        if (row >= 0)
            hoverRow = row;
        if (pressed) {
            setCursor(Qt::OpenHandCursor);
            // Dragging left shows later times: from x 300 to 280, d is 20 and the offset grows by
            // 20.
            const int d = dragPos.x() - pos.x();
            dragDistance += d;
            scrollTo(m_scrollOffset + d);
            dragPos = pos;
        }
    }
    update();
}

void NvrTimeline::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    // A wheel or touchpad that reports only horizontal movement moves the rows as well.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta > 0)
        onRowUpBtnClicked();
    else
        onRowDownBtnClicked();
    event->accept();
}

void NvrTimeline::leaveEvent(QEvent *)
{
    setCursor(Qt::ArrowCursor);
    mousePos = QPoint(-1, -1);
    hoverRow = -1;
    update();
}

void NvrTimeline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (RowDrawer *drawer : drawers)
        drawer->draw(this, &painter);
}

// Rows and buttons are placed first, then the scale is fitted to the new width while the time at
// the left end stays.
void NvrTimeline::resizeEvent(QResizeEvent *)
{
    layoutRows();
    layoutButtons();
    rebuildView(ViewChange::ScaleOrWidth);
}

void NvrTimeline::createDrawers()
{
    // The order of creation is the order of painting, and also the order in which rowAt searches.
    auto *pointer = new PointerTimeDrawer;
    pointer->setRowIndex(0);
    drawers.push_back(pointer);
    auto *ticks = new TickMarksDrawer;
    ticks->setRowIndex(1);
    drawers.push_back(ticks);
    for (int row = Geometry::firstWindowRow; row <= Geometry::lastWindowRow; ++row) {
        auto *channel = new ChannelDataDrawer;
        channel->setRowIndex(row);
        drawers.push_back(channel);
    }
}

void NvrTimeline::deleteDrawers()
{
    for (RowDrawer *drawer : drawers)
        delete drawer;
    drawers.clear();
}

QPushButton *NvrTimeline::createButton(const QString &toolTip, const QString &file, int size)
{
    return PageWidgets::toolButton(toolTip, PageWidgets::skinIcon(file), QSize(size, size),
                                   QSize(), this);
}

void NvrTimeline::createButtons()
{
    zoomInBtn = createButton(tr("Zoom In"), QStringLiteral("zoomin.png"), 20);
    zoomOutBtn = createButton(tr("Zoom Out"), QStringLiteral("zoomout.png"), 20);
    moveLeftBtn = createButton(tr("Left Align"), QStringLiteral("left-align.png"), 15);
    moveRightBtn = createButton(tr("Right Align"), QStringLiteral("right-align.png"), 15);
    rowUpBtn = createButton(tr("Row Move Up"), QStringLiteral("row-up.png"), 15);
    rowDownBtn = createButton(tr("Row Move Down"), QStringLiteral("row-down.png"), 15);
    // These four stay hidden until updateButtons finds something to scroll to.
    moveLeftBtn->hide();
    moveRightBtn->hide();
    rowUpBtn->hide();
    rowDownBtn->hide();

    connect(zoomInBtn, SIGNAL(clicked()), this, SLOT(onZoomInBtnClicked()));
    connect(zoomOutBtn, SIGNAL(clicked()), this, SLOT(onZoomOutBtnClicked()));
    connect(moveLeftBtn, SIGNAL(clicked()), this, SLOT(onMoveLeftBtnClicked()));
    connect(moveRightBtn, SIGNAL(clicked()), this, SLOT(onMoveRightBtnClicked()));
    connect(rowUpBtn, SIGNAL(clicked()), this, SLOT(onRowUpBtnClicked()));
    connect(rowDownBtn, SIGNAL(clicked()), this, SLOT(onRowDownBtnClicked()));
}

// Called with every change of width, which repaints through rebuildView.
void NvrTimeline::layoutRows()
{
    for (RowDrawer *drawer : drawers)
        drawer->setRect(Geometry::rowRect(drawer->rowIndex(), width()));
}

void NvrTimeline::layoutButtons()
{
    zoomInBtn->setGeometry(25, 12, 20, 20);
    zoomOutBtn->setGeometry(45, 12, 20, 20);
    moveLeftBtn->setGeometry(Geometry::dataRight(width()), 19, 15, 15);
    moveRightBtn->setGeometry(width() - 13, 19, 15, 15);
    rowUpBtn->setGeometry(width() - 15, 67, 15, 15);
    rowDownBtn->setGeometry(width() - 15, 84, 15, 15);
}

void NvrTimeline::updateScale()
{
    // Narrower than the margins gives a negative step: no room for a scale either.
    const int pxPerStep = (width() - Geometry::scaleMargins) / Geometry::steps;
    // The former scale stays in use, so m_msPerPixel is never set to zero or less here.
    if (pxPerStep <= 0)
        return;
    // A scale finer than a millisecond per pixel would divide by zero everywhere else.
    m_msPerPixel = qMax(1, zoomStepTable[m_zoomLevel] / pxPerStep);
}

// Measured from midnight to midnight in local time: 82800000 on a day of 23 hours, 90000000 on one
// of 25. An invalid date gives no positive length and falls back to an ordinary day, so the scroll
// range stays usable.
qint64 NvrTimeline::dayLengthMs() const
{
    const qint64 length = dayStart.msecsTo(dayStart.date().addDays(1).startOfDay());
    return length > 0 ? length : kDayMs;
}

void NvrTimeline::updateScrollRange()
{
    const qint64 length = dayLengthMs();
    if (m_zoomLevel == 0) {
        m_scrollOffset = 0;
        viewStart = dayStart;
        // The whole of an ordinary day fits; only the extra hour of a long one needs a scroll.
        if (length <= kDayMs) {
            m_maxScrollOffset = 0;
            return;
        }
    } else {
        // At 60000 ms per pixel, a view starting two hours into the day gets offset 120. The
        // division drops a remainder, but viewStart is not recomputed from it, so repeated
        // resizing does not make the time drift.
        m_scrollOffset = int(dayStart.msecsTo(viewStart) / m_msPerPixel);
    }
    // A 25-hour day at 60000 ms per pixel is 1500 pixels wide; with 1440 visible, 60 are left to
    // scroll. A day narrower than the view gives 0.
    m_maxScrollOffset = qMax(0, int(length / m_msPerPixel) - (width() - Geometry::scaleMargins));
}

void NvrTimeline::updateButtons()
{
    moveLeftBtn->setVisible(m_scrollOffset > 0);
    moveRightBtn->setVisible(m_scrollOffset < m_maxScrollOffset);
    rowUpBtn->setVisible(m_firstWndIndex > 0);
    rowDownBtn->setVisible(m_firstWndIndex + Geometry::windowRows < m_wndCount);
    update();
}

// Uses the date of the argument and drops its time of day.
void NvrTimeline::setDay(const QDateTime &day)
{
    // Where the clocks skip midnight, 00:00 does not exist and the day starts later.
    dayStart = day.date().startOfDay();
    viewStart = dayStart;
    // Days differ in length where the clocks change: the range follows the day.
    rebuildView(ViewChange::Scroll, 0);
}

void NvrTimeline::setZoomLevel(int level)
{
    m_zoomLevel = level;
    rebuildView(ViewChange::ScaleOrWidth);
}

void NvrTimeline::scrollTo(int offset)
{
    rebuildView(ViewChange::Scroll, offset);
}

// The order is fixed: the range depends on the scale, and the offset is limited by the range, so
// an earlier limit would use the old day or width.
void NvrTimeline::rebuildView(ViewChange change, int offset)
{
    // A scroll sets the offset and the time follows; a new scale or width keeps the time
    // at the left end and the offset follows.
    if (change == ViewChange::ScaleOrWidth)
        updateScale();
    updateScrollRange();
    if (change == ViewChange::Scroll) {
        m_scrollOffset = qBound(0, offset, m_maxScrollOffset);
        viewStart = dayStart.addMSecs(qint64(m_scrollOffset) * m_msPerPixel);
    }
    // Shows the buttons that fit and asks for the one repaint.
    updateButtons();
}

void NvrTimeline::startInertia()
{
    // Time is counted in units of 25 ms, and the unsigned difference stays right when the 32-bit
    // clock wraps. A drag of 120 pixels in 250 ms is 10 units and starts at speed 12. One shorter
    // than 25 ms gives 0 units and returns before the division; 100 pixels in 5 seconds rounds to
    // speed 0 and does not glide.
    const qint32 elapsed = qint32(quint32(clock()) - pressClock) / kDragSpeedUnitMs;
    if (elapsed <= 0)
        return;
    const int speed = dragDistance / elapsed;
    if (speed != 0) {
        inertiaSpeed = speed;
        inertiaTimer->start(kInertiaIntervalMs);
    }
}

void NvrTimeline::seekTo(const QDateTime &time)
{
    // The notification carries a pointer to this local copy, which is valid only until the call
    // returns.
    QDateTime target = time;
    PagePlatform::notify(playView, ZEL::NotifyPlayFromTime, &target);
}

// The first row whose rectangle holds the position, edges included; -1 for none.
int NvrTimeline::rowAt(const QPoint &pos) const
{
    for (const RowDrawer *drawer : drawers) {
        if (drawer->rect().contains(pos))
            return drawer->rowIndex();
    }
    return -1;
}
