#include "recordcolumns.h"

#include "vxrecordelementparam.h"

#include <QImage>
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

} // namespace

bool RecordColumns::barsOpaque()
{
    for (int i = 1; i < int(sizeof kPalette / sizeof kPalette[0]); ++i) {
        if (qAlpha(kPalette[i]) != 255)
            return false;
    }
    return true;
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

RecordColumns::RecordColumns(qint64 t0, qint64 t1, int msPerPixel)
    : t0(t0)
    , span(qMax<qint64>(0, t1 - t0))
    , msPerPixel(qMax(1, msPerPixel))
{
    // A column is (secs - t0) * 1000 / msPerPixel for secs - t0 in 0 to span; a division per
    // recording would cost more than reading it. With n = that product below 2^bits and
    // shift = bits + ceil(log2(msPerPixel)), m = ceil(2^shift / msPerPixel) gives
    // n * m >> shift == n / msPerPixel for every such n; with bits <= 31 the product fits in
    // 64 bits. Longer spans (a widget too narrow for its scale) divide.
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

inline int RecordColumns::columnOf(qint64 secs) const
{
    if (multiplier)
        return int((quint64(secs) * multiplier) >> shift);
    return int(secs * 1000 / msPerPixel);
}

inline int RecordColumns::findOpen(Layer &layer, int column)
{
    int *next = layer.next.data();
    while (next[column] != column) {
        next[column] = next[next[column]];
        column = next[column];
    }
    return column;
}

inline void RecordColumns::cover(Layer &layer, int c1, int c2, Bar bar)
{
    // Most bars are a column or two wide: look no further than their end.
    int *next = layer.next.data();
    for (int c = next[c1] == c1 ? c1 : findOpen(layer, c1); c < c2;) {
        layer.bar[c] = bar;
        next[c] = c + 1;
        --layer.open;
        ++c;
        if (c < c2 && next[c] != c)
            c = findOpen(layer, c);
    }
}

void RecordColumns::resolve(const std::vector<VxRecordElementParam> &records)
{
    // Locals, so that the stores into the layers do not make the compiler reload them.
    const qint64 start = t0;
    const qint64 end = span;
    const qint64 last = t0 + span;
    const auto pass = [&](auto columnOf) {
        // From the last recording back: the first bar to reach a column is the one on top.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            // Most recordings of a long day lie outside a zoomed-in view or within one
            // column of a zoomed-out one: test that first.
            if (qint64(it->startSecs) >= last || qint64(it->stopSecs) <= start)
                continue;
            const int c1 = columnOf(qMax<qint64>(0, qint64(it->startSecs) - start));
            const int c2 = columnOf(qMin<qint64>(end, qint64(it->stopSecs) - start));
            if (c1 >= c2)
                continue;
            const Bar bar = barOf(it->recordType, it->recordSubType);
            if (bar == NoBar)
                continue;
            cover(lower, c1, c2, bar);
            if (isFullHeight(bar))
                cover(upper, c1, c2, bar);
            // Every column decided in both halves: earlier recordings lie underneath.
            if (upper.open == 0 && lower.open == 0)
                break;
        }
    };
    if (multiplier) {
        const quint64 m = multiplier;
        const int s = shift;
        pass([m, s](qint64 secs) { return int((quint64(secs) * m) >> s); });
    } else {
        const qint64 mpp = msPerPixel;
        pass([mpp](qint64 secs) { return int(secs * 1000 / mpp); });
    }
}

void RecordColumns::paint(QPainter *painter, const QRect &row, const QColor &groove) const
{
    // The columns from the first to the last with a bar, as one picture over the groove.
    int first = 0;
    while (first < columns && lower.bar[first] == NoBar)
        ++first;
    int last = columns - 1;
    while (last >= first && lower.bar[last] == NoBar)
        --last;
    if (first > last)
        return;

    const QRect full = barRect(BlackBar, row, 0, 1);
    const QRect half = barRect(GreenBar, row, 0, 1);
    if (full.isEmpty())
        return;
    const int width = last - first + 1;
    const QRgb background = groove.rgb();
    QImage upperLine(width, 1, QImage::Format_RGB32);
    QImage lowerLine(width, 1, QImage::Format_RGB32);
    auto *top = reinterpret_cast<QRgb *>(upperLine.scanLine(0));
    auto *bottom = reinterpret_cast<QRgb *>(lowerLine.scanLine(0));
    for (int c = 0; c < width; ++c) {
        const quint8 u = upper.bar[first + c];
        const quint8 l = lower.bar[first + c];
        top[c] = u == NoBar ? background : kPalette[u];
        bottom[c] = l == NoBar ? background : kPalette[l];
    }
    // Each band repeats its line downwards: a brush of the line, copied row by row.
    const int x = 90 + first;
    painter->setBrushOrigin(x, 0);
    const auto band = [&](int y0, int y1, const QImage &line) {
        if (y1 >= y0)
            painter->fillRect(QRect(x, y0, width, y1 - y0 + 1), QBrush(line));
    };
    if (half.isEmpty()) {
        band(full.top(), full.bottom(), upperLine);
        return;
    }
    band(full.top(), half.top() - 1, upperLine);
    band(half.top(), half.bottom(), lowerLine);
    band(half.bottom() + 1, full.bottom(), upperLine);
}
