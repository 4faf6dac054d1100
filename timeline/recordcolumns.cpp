#include "recordcolumns.h"

#include "vxrecordelementparam.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>

namespace {

constexpr QRgb kPalette[] = {
    0,                   // NoBar
    qRgb(0, 0, 0),       // BlackBar: alarm recording of an unknown subtype
    qRgb(255, 160, 152), // PinkBar: alarm subtype 1
    qRgb(255, 0, 0),     // RedBar: alarm subtype 2
    qRgb(0, 240, 0),     // GreenBar: type 2
    qRgb(0, 128, 0),     // DarkGreenBar: type 5
};

constexpr bool barsOpaque()
{
    for (int i = 1; i < int(sizeof kPalette / sizeof kPalette[0]); ++i) {
        if (qAlpha(kPalette[i]) != 255)
            return false;
    }
    return true;
}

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

RecordColumns::Bar RecordColumns::barOf(int recordType, int recordSubType)
{
    switch (recordType) {
    case 1:
        return recordSubType == 1 ? PinkBar : recordSubType == 2 ? RedBar : BlackBar;
    case 2:
        return GreenBar;
    case 5:
        return DarkGreenBar;
    default:
        return NoBar;
    }
}

QColor RecordColumns::colorOf(Bar bar)
{
    return QColor::fromRgb(kPalette[bar]);
}

QRect RecordColumns::barRect(Bar bar, const QRect &row, int x1, int x2)
{
    QRect rect = isFullHeight(bar)
        ? QRect(x1, row.top(), x2 - x1, row.height())
        : QRect(x1, row.top() + row.height() / 2, x2 - x1, row.height() / 2);
    rect.adjust(0, 0, 0, -3);
    return rect;
}

bool RecordColumns::paintsExactly(const QPainter *painter)
{
    if (!barsOpaque() || !painter || !painter->isActive())
        return false;
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    // Blending, smoothing or scaling would make neighbouring bars bleed into each other.
    if (painter->opacity() < 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || painter->testRenderHint(QPainter::Antialiasing)
        || painter->testRenderHint(QPainter::SmoothPixmapTransform)
        || !isWholePixelShift(painter->deviceTransform()))
        return false;
    const QPaintDevice *target = engine->paintDevice();
    return painter->device() && painter->device()->devicePixelRatioF() == 1.0
        && isPlain32Bit(target) && target->devicePixelRatioF() == 1.0;
}

RecordColumns::RecordColumns(qint64 t0, qint64 t1, int msPerPixel)
    : t0(t0)
    , span(qMax<qint64>(0, t1 - t0))
    , msPerPixel(qMax(1, msPerPixel))
{
    // x = (secs - t0) * 1000 / msPerPixel for secs - t0 in 0 to span. With n = that
    // product below 2^bits and 2^(shift-1) < msPerPixel * 2^(bits) <= 2^shift, the rounded-up
    // reciprocal gives exact quotients; with bits <= 31 the product stays within 64 bits.
    int bits = 1;
    while (bits < 63 && (quint64(span) * 1000) >> bits)
        ++bits;
    if (bits <= 31) {
        int log2 = 0;
        while ((1LL << log2) < this->msPerPixel)
            ++log2;
        shift = bits + log2;
        const quint64 m = ((quint64(1) << shift) + quint64(this->msPerPixel) - 1)
            / quint64(this->msPerPixel);
        multiplier = m * 1000;
    }
    columns = columnOf(span);
    for (Layer *layer : {&upper, &lower}) {
        layer->next.resize(columns + 1);
        layer->bar.resize(columns);
        for (int i = 0; i <= columns; ++i)
            layer->next[i] = i;
        std::fill(layer->bar.begin(), layer->bar.end(), quint8(NoBar));
        layer->open = columns;
    }
}

int RecordColumns::columnOf(qint64 secs) const
{
    if (multiplier)
        return int((quint64(secs) * multiplier) >> shift);
    return int(secs * 1000 / msPerPixel);
}

int RecordColumns::findOpen(Layer &layer, int column)
{
    int *next = layer.next.data();
    while (next[column] != column) {
        next[column] = next[next[column]];
        column = next[column];
    }
    return column;
}

void RecordColumns::cover(Layer &layer, int c1, int c2, Bar bar)
{
    for (int c = findOpen(layer, c1); c < c2; c = findOpen(layer, c + 1)) {
        layer.bar[c] = bar;
        layer.next[c] = c + 1;
        --layer.open;
    }
}

void RecordColumns::resolve(const std::vector<VxRecordElementParam> &records)
{
    // From the last recording back: the first bar to reach a column is the one on top.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const Bar bar = barOf(it->recordType, it->recordSubType);
        if (bar == NoBar)
            continue;
        const qint64 d1 = qBound<qint64>(0, qint64(it->startSecs) - t0, span);
        const qint64 d2 = qBound<qint64>(0, qint64(it->stopSecs) - t0, span);
        if (d1 >= d2)
            continue;
        const int c1 = columnOf(d1);
        const int c2 = columnOf(d2);
        if (c1 >= c2)
            continue;
        cover(lower, c1, c2, bar);
        if (isFullHeight(bar))
            cover(upper, c1, c2, bar);
        // Every column decided in both halves: earlier recordings lie underneath.
        if (upper.open == 0 && lower.open == 0)
            break;
    }
}

QImage RecordColumns::strip() const
{
    QImage image(qMax(1, columns), 2, QImage::Format_RGB32);
    for (int row = 0; row < 2; ++row) {
        const Layer &layer = row == 0 ? upper : lower;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int c = 0; c < columns; ++c)
            line[c] = kPalette[layer.bar[c]];
    }
    return image;
}

void RecordColumns::paint(QPainter *painter, const QRect &row) const
{
    if (upper.open == columns && lower.open == columns)
        return;
    const QRect full = barRect(BlackBar, row, 0, 1);
    const QRect half = barRect(GreenBar, row, 0, 1);
    // Mixed runs are copied from a two-line picture of the columns, stretched over the band.
    const QImage picture = strip();
    if (half.isEmpty()) {
        paintBand(painter, upper, 0, full.top(), full.bottom(), picture);
        return;
    }
    paintBand(painter, upper, 0, full.top(), half.top() - 1, picture);
    paintBand(painter, lower, 1, half.top(), half.bottom(), picture);
    paintBand(painter, upper, 0, half.bottom() + 1, full.bottom(), picture);
}

void RecordColumns::paintBand(QPainter *painter, const Layer &layer, int stripRow, int y0, int y1,
                              const QImage &strip) const
{
    if (y1 < y0)
        return;
    const int height = y1 - y0 + 1;
    for (int c = 0; c < columns;) {
        if (layer.bar[c] == NoBar) {
            ++c;
            continue;
        }
        const int first = c;
        bool uniform = true;
        for (; c < columns && layer.bar[c] != NoBar; ++c)
            uniform = uniform && layer.bar[c] == layer.bar[first];
        const QRect target(90 + first, y0, c - first, height);
        if (uniform)
            painter->fillRect(target, colorOf(Bar(layer.bar[first])));
        else
            painter->drawImage(target, strip, QRect(first, stripRow, c - first, 1));
    }
}
