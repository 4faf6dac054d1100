#include "channeldatadrawer.h"

#include "nvrtimeline.h"
#include "pageplatform.h"
#include "playview.h"
#include "recordcolumns.h"
#include "recordmgr.h"
#include "timelinegeometry.h"
#include "timelinepaintstate.h"

#include <QFont>
#include <QPainter>

#include <utility>

namespace {

// x of a time in seconds, in 64 bits so that no distance from t0 can wrap.
qint64 xOf(qint64 secs, qint64 t0, int msPerPixel, int origin)
{
    return (secs - t0) * 1000 / msPerPixel + origin;
}

// Bookmarks: a short amber mark over the bars, its centre on the bookmark's time.
const QColor kBookmarkColor(0xff, 0xc0, 0x00);
const int kBookmarkMarkWidth = 3;
const int kBookmarkMarkHeight = 5;

// Motion found by a search: a blue band under the bookmarks' marks, at least a few pixels wide.
const QColor kMotionColor(0x40, 0x90, 0xff);
const int kMotionBandTop = kBookmarkMarkHeight + 1;
const int kMotionBandHeight = 3;
const int kMotionMinWidth = 2;

// Process-wide, for comparing the two ways of painting the bars.
bool paintEachRecord = false;

} // namespace

ChannelDataDrawer::ChannelDataDrawer()
    : m_columns(new RecordColumns)
{
}

ChannelDataDrawer::~ChannelDataDrawer() = default;

void ChannelDataDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    const TimelinePaintState state = timeline->paintState();
    const int wnd = m_rowIndex + state.firstWndIndex - TimelineGeometry::firstWindowRow;
    // The play view owns its record; copy it at once.
    bool hasInfo = false;
    VideoWndInfo info;
    if (const VideoWndInfo *found = PagePlatform::wndInfo(state.playView, wnd)) {
        info = *found;
        hasInfo = true;
    }

    painter->save();
    if (state.dataGrooveBkColor.isValid())
        painter->fillRect(m_rect, QBrush(state.dataGrooveBkColor, Qt::SolidPattern));

    // The visible span in signed 64-bit seconds: days outside the 32-bit range stay in order.
    const qint64 t0 = state.timeAt(TimelineGeometry::headerWidth).toSecsSinceEpoch();
    const qint64 t1 = state.timeAt(TimelineGeometry::dataRight(state.width)).toSecsSinceEpoch();
    drawRecords(state, painter, hasInfo ? info.channelKey : nullptr, t0, t1);
    if (hasInfo) {
        const qint64 t0Ms = state.timeAt(TimelineGeometry::headerWidth).toMSecsSinceEpoch();
        const qint64 t1Ms = state.timeAt(TimelineGeometry::dataRight(state.width)).toMSecsSinceEpoch();
        drawMotionHits(state, painter, info.channelKey, t0Ms, t1Ms);
        drawBookmarks(state, painter, info.channelKey, t0Ms, t1Ms);
        drawPlayPosition(state, painter, info, t0);
    }
    drawHeader(state, painter, wnd);
    painter->restore();

    ticks.setRowIndex(m_rowIndex);
    ticks.setRect(m_rect);
    ticks.drawScale(state, painter);
}

void ChannelDataDrawer::setPaintEachRecord(bool on)
{
    paintEachRecord = on;
}

void ChannelDataDrawer::drawRecords(const TimelinePaintState &state, QPainter *painter,
                                    const char *key, qint64 t0, qint64 t1)
{
    RecordMgr *mgr = state.recordMgr;
    if (!mgr || !key)
        return;
    // The platform may change the map at any time without a word: every paint reads it.
    // A busy channel has far more recordings than the row has pixels: resolve them to
    // columns, then paint the columns as one picture over whatever lies below.
    const bool columnsExact =
        !paintEachRecord && RecordColumns::barsOpaque() && fillsExactly(painter);
    const QString channel = QString::fromUtf8(key);
    // Allocations before the lock, so that it is held only for reading.
    if (columnsExact)
        m_columns->begin(t0, t1, state.msPerPixel, state.dataGrooveBkColor);
    bool paintColumns = false;
    {
        mgr->lockRecordMap();
        const std::unique_ptr<RecordMgr, void (*)(RecordMgr *)> unlock(
            mgr, [](RecordMgr *locked) { locked->unlockRecordMap(); });
        const auto it = mgr->recordMap.find(channel);
        if (it == mgr->recordMap.end() || it->second.empty())
            return;
        paintColumns = columnsExact && RecordColumns::canResolve(it->second.size());
        if (paintColumns)
            m_columns->resolve(it->second);
        else
            drawEachRecord(state, painter, it->second, t0, t1);
    }
    // The resolved columns are a picture of their own: filled without holding the lock.
    if (paintColumns)
        m_columns->paint(painter, m_rect);
}

void ChannelDataDrawer::drawEachRecord(const TimelinePaintState &state, QPainter *painter,
                                       const std::vector<VxRecordElementParam> &records,
                                       qint64 t0, qint64 t1)
{
    const int mpp = state.msPerPixel;
    const int origin = TimelineGeometry::headerWidth;
    for (const VxRecordElementParam &record : records) {
        const qint64 cs = qBound(t0, qint64(record.startSecs), t1);
        const qint64 ce = qBound(t0, qint64(record.stopSecs), t1);
        if (cs < ce) {
            drawRecordSegment(int(xOf(cs, t0, mpp, origin)), int(xOf(ce, t0, mpp, origin)),
                              record.recordType, record.recordSubType, painter);
        }
    }
}

void ChannelDataDrawer::drawRecordSegment(int x1, int x2, int recordType, int recordSubType,
                                          QPainter *painter)
{
    const RecordColumns::Bar bar = RecordColumns::barOf(recordType, recordSubType);
    if (bar == RecordColumns::NoBar)
        return;
    // A colour rather than a brush of it: no brush to make per recording.
    painter->fillRect(RecordColumns::barRect(bar, m_rect, x1, x2), RecordColumns::colorOf(bar));
}

void ChannelDataDrawer::drawBookmarks(const TimelinePaintState &state, QPainter *painter, const char *key,
                                      qint64 t0Ms, qint64 t1Ms)
{
    if (!key || !state.bookmarkTimes.isValid() || !state.recordMgr)
        return;
    QVector<qint64> times;
    if (!state.bookmarkTimes.invoke(state.recordMgr, Qt::DirectConnection, Q_RETURN_ARG(QVector<qint64>, times),
                                    Q_ARG(QString, QString::fromUtf8(key)), Q_ARG(QDate, state.dayStart.date())))
        return;
    for (const qint64 ms : std::as_const(times)) {
        if (ms < t0Ms || ms > t1Ms)
            continue;
        const int x = int((ms - t0Ms) / state.msPerPixel) + TimelineGeometry::headerWidth;
        painter->fillRect(QRect(x - kBookmarkMarkWidth / 2, m_rect.top(), kBookmarkMarkWidth, kBookmarkMarkHeight),
                          kBookmarkColor);
    }
}

void ChannelDataDrawer::drawMotionHits(const TimelinePaintState &state, QPainter *painter, const char *key,
                                       qint64 t0Ms, qint64 t1Ms)
{
    if (!key || !state.motionHits.isValid() || !state.recordMgr)
        return;
    QVector<qint64> spans;
    if (!state.motionHits.invoke(state.recordMgr, Qt::DirectConnection, Q_RETURN_ARG(QVector<qint64>, spans),
                                 Q_ARG(QString, QString::fromUtf8(key)), Q_ARG(QDate, state.dayStart.date())))
        return;
    for (int i = 0; i + 1 < spans.size(); i += 2) {
        const qint64 start = qMax(spans[i], t0Ms);
        const qint64 end = qMin(spans[i + 1], t1Ms);
        if (end < start)
            continue;
        const int x1 = int((start - t0Ms) / state.msPerPixel) + TimelineGeometry::headerWidth;
        const int x2 = int((end - t0Ms) / state.msPerPixel) + TimelineGeometry::headerWidth;
        painter->fillRect(QRect(x1, m_rect.top() + kMotionBandTop, qMax(kMotionMinWidth, x2 - x1), kMotionBandHeight),
                          kMotionColor);
    }
}

void ChannelDataDrawer::drawPlayPosition(const TimelinePaintState &state, QPainter *painter,
                                         const VideoWndInfo &info, qint64 t0)
{
    const QPixmap &marker = state.playingPositionPixmap;
    if (!info.playing || qint64(info.playTime) < t0 || marker.isNull())
        return;
    // Centred on the play time; beyond the right edge it is simply not seen.
    const qint64 x = xOf(info.playTime, t0, state.msPerPixel, TimelineGeometry::headerWidth - 6);
    if (x > state.width)
        return;
    painter->drawPixmap(QRect(int(x), m_rect.top() + 2, 12, 20), marker);
}

void ChannelDataDrawer::drawHeader(const TimelinePaintState &state, QPainter *painter, int wnd)
{
    const int top = m_rect.top();
    if (state.headerBkColor.isValid()) {
        painter->fillRect(QRect(0, top, TimelineGeometry::headerWidth, TimelineGeometry::rowHeight),
                          QBrush(state.headerBkColor, Qt::SolidPattern));
    }

    if (wnd == state.selectedWndIndex && !state.selectFlagPixmap.isNull())
        painter->drawPixmap(QRect(0, top + 4, 16, 16), state.selectFlagPixmap);

    if (state.headerTextColor.isValid()) {
        painter->setPen(state.headerTextColor);
        painter->setFont(QFont(QStringLiteral("Arial"), 15));
        painter->drawText(QRect(20, top, TimelineGeometry::headerWidth - 20, m_rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QObject::tr("WND") + QString::number(wnd + 1));
    }
}
