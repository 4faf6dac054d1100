#include "rowdrawer.h"

#include "nvrtimeline.h"
#include "timelinepaintstate.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

namespace {

bool isWholePixelShift(const QTransform &transform)
{
    return transform.type() <= QTransform::TxTranslate && transform.dx() == qRound(transform.dx())
        && transform.dy() == qRound(transform.dy());
}

// Formats whose fill of an opaque colour and copy of the same opaque pixel agree bit for bit.
bool isPlain32Bit(const QPaintDevice *device)
{
    if (!device || device->devType() != QInternal::Image)
        return false;
    switch (static_cast<const QImage *>(device)->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

RowDrawer::RowDrawer() = default;

RowDrawer::~RowDrawer() = default;

void RowDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    drawPointerLine(timeline->paintState(), painter);
}

void RowDrawer::drawPointerLine(const TimelinePaintState &state, QPainter *painter) const
{
    if (!drawPointer || !state.pointerShown() || !state.pointedTimeColor.isValid())
        return;

    // Without synchronous control the line runs down to the hovered row only.
    bool solid;
    if (state.syncControl)
        solid = m_rowIndex != 1;
    else if (m_rowIndex == state.hoverRow)
        solid = m_rowIndex != 1;
    else if (m_rowIndex < state.hoverRow)
        solid = false;
    else
        return;

    painter->save();
    painter->setPen(QPen(state.pointedTimeColor, solid ? 2 : 1, solid ? Qt::SolidLine : Qt::DotLine));
    const int x = state.mousePos.x();
    painter->drawLine(x, m_rect.top(), x, m_rect.bottom());
    painter->restore();
}

bool RowDrawer::fillsExactly(const QPainter *painter)
{
    if (!painter || !painter->isActive())
        return false;
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    // Blending, smoothing or scaling would let overlapping shapes show through each other,
    // and lines of the toolkit's one-pixel pen stay one device pixel wide when scaled.
    if (painter->opacity() < 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || painter->testRenderHint(QPainter::Antialiasing)
        || painter->testRenderHint(QPainter::SmoothPixmapTransform)
        || !isWholePixelShift(painter->deviceTransform()))
        return false;
    const QPaintDevice *target = engine->paintDevice();
    return painter->device() && painter->device()->devicePixelRatioF() == 1.0
        && isPlain32Bit(target) && target->devicePixelRatioF() == 1.0;
}
