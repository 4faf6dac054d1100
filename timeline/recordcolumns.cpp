#include "recordcolumns.h"

#include "recordstartindex.h"
#include "vxrecordelementparam.h"

#include <QImage>
#include <QPainter>
#include <QtAlgorithms>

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

constexpr size_t kSpareSlots = 8;

// a where on is set, else b, without a branch that the data would decide.
inline size_t pick(bool on, size_t a, size_t b)
{
    return b + ((a - b) & (size_t(0) - size_t(on)));
}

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
    // A bar of w columns is two blocks of the largest power of two not above w, one from
    // each end: two stores whatever its width.
    while (columns > 0 && (size_t(1) << levels) <= size_t(columns))
        ++levels;
    stride = size_t(columns);
    spare = levels * stride;
    upper.assign(spare + kSpareSlots, 0);
    lower.assign(spare + kSpareSlots, 0);
}

inline int RecordColumns::columnOf(qint64 secs) const
{
    if (multiplier)
        return int((quint64(secs) * multiplier) >> shift);
    return int(secs * 1000 / msPerPixel);
}

template <bool StoredOrder, typename ColumnOf>
void RecordColumns::cover(const VxRecordElementParam *records, const quint32 *order,
                          size_t first, size_t last, ColumnOf columnOf)
{
    // Locals, so that the stores into the slots do not make the compiler reload them.
    const qint64 start = t0;
    const qint64 end = span;
    const size_t width = stride;
    const size_t rest = spare;
    quint32 *up = upper.data();
    quint32 *down = lower.data();
    for (size_t p = first; p < last; ++p) {
        const size_t i = StoredOrder ? p : order[p];
        const VxRecordElementParam &record = records[i];
        const qint64 a = std::clamp<qint64>(qint64(record.startSecs) - start, 0, end);
        const qint64 b = std::clamp<qint64>(qint64(record.stopSecs) - start, 0, end);
        const int c1 = columnOf(a);
        const int c2 = columnOf(b);
        const Bar bar = barOf(record.recordType, record.recordSubType);
        const bool any = (c2 > c1) & (bar != NoBar);
        const bool full = any & (unsigned(bar) - 1 < 3);
        const int k = 31 - qCountLeadingZeroBits(quint32(std::max(c2 - c1, 1)));
        const size_t from = size_t(k) * width + size_t(c1);
        const size_t to = size_t(k) * width + size_t(c2 - (1 << k));
        // What covers nothing goes to a spare slot, a different one each time so that
        // consecutive stores do not wait for each other.
        const size_t nowhere = rest + (p & (kSpareSlots - 1));
        const quint32 value = (quint32(i + 1) << 3) | bar;
        const size_t targets[4] = {pick(full, from, nowhere), pick(full, to, nowhere),
                                 pick(any, from, nowhere), pick(any, to, nowhere)};
        if (StoredOrder) {
            // Later recordings lie on top: in stored order every store is the highest yet.
            up[targets[0]] = value;
            up[targets[1]] = value;
            down[targets[2]] = value;
            down[targets[3]] = value;
        } else {
            up[targets[0]] = std::max(up[targets[0]], value);
            up[targets[1]] = std::max(up[targets[1]], value);
            down[targets[2]] = std::max(down[targets[2]], value);
            down[targets[3]] = std::max(down[targets[3]], value);
        }
    }
}

void RecordColumns::cover(const VxRecordElementParam *records, const quint32 *order,
                          size_t first, size_t last)
{
    const auto run = [&](auto columnOf) {
        if (order)
            cover<false>(records, order, first, last, columnOf);
        else
            cover<true>(records, order, first, last, columnOf);
    };
    if (multiplier) {
        const quint64 m = multiplier;
        const int s = shift;
        run([m, s](qint64 secs) { return int((quint64(secs) * m) >> s); });
    } else {
        const qint64 mpp = msPerPixel;
        run([mpp](qint64 secs) { return int(secs * 1000 / mpp); });
    }
}

void RecordColumns::resolve(const std::vector<VxRecordElementParam> &records)
{
    if (canResolve(records.size()))
        cover(records.data(), nullptr, 0, records.size());
}

void RecordColumns::resolve(const std::vector<VxRecordElementParam> &records,
                            const RecordStartIndex &index)
{
    if (!canResolve(records.size()))
        return;
    if (!index.isFor(records)) {
        cover(records.data(), nullptr, 0, records.size());
        return;
    }
    const auto reaching = index.reaching(records, t0, t0 + span);
    if (index.inStartOrder()) {
        cover(records.data(), nullptr, reaching.first, reaching.second);
    } else if ((reaching.second - reaching.first) * 2 < records.size()) {
        cover(records.data(), index.order(), reaching.first, reaching.second);
    } else {
        // Most of the day in view: reading in stored order beats jumping through the index.
        cover(records.data(), nullptr, 0, records.size());
    }
}

void RecordColumns::settle()
{
    // Each block hands its recording down to the two halves it is made of.
    for (size_t k = levels; k-- > 1;) {
        const size_t half = size_t(1) << (k - 1);
        const size_t blocks = size_t(columns) - (size_t(1) << k) + 1;
        for (std::vector<quint32> *layer : {&upper, &lower}) {
            const quint32 *from = layer->data() + k * stride;
            quint32 *to = layer->data() + (k - 1) * stride;
            for (size_t c = 0; c < blocks; ++c) {
                to[c] = std::max(to[c], from[c]);
                to[c + half] = std::max(to[c + half], from[c]);
            }
        }
    }
}

void RecordColumns::paint(QPainter *painter, const QRect &row, const QColor &groove)
{
    settle();
    const quint32 *top = upper.data();
    const quint32 *bottom = lower.data();
    // The columns from the first to the last with a bar, as one picture.
    int first = 0;
    while (first < columns && bottom[first] == 0)
        ++first;
    int last = columns - 1;
    while (last >= first && bottom[last] == 0)
        --last;
    if (first > last)
        return;

    const QRect full = barRect(BlackBar, row, 0, 1);
    const QRect half = barRect(GreenBar, row, 0, 1);
    if (full.isEmpty())
        return;
    // An opaque groove fills the columns without a bar: the picture goes in one piece.
    // Otherwise only the runs of columns with a bar are filled, and the rest shows through.
    const bool solid = groove.isValid() && groove.alpha() == 255;
    const QRgb background = solid ? groove.rgb() : qRgb(0, 0, 0);
    const int width = last - first + 1;
    QImage upperLine(width, 1, QImage::Format_RGB32);
    QImage lowerLine(width, 1, QImage::Format_RGB32);
    auto *upperPixels = reinterpret_cast<QRgb *>(upperLine.scanLine(0));
    auto *lowerPixels = reinterpret_cast<QRgb *>(lowerLine.scanLine(0));
    for (int c = 0; c < width; ++c) {
        const quint32 u = top[first + c] & 7;
        const quint32 l = bottom[first + c] & 7;
        upperPixels[c] = u == NoBar ? background : kPalette[u];
        lowerPixels[c] = l == NoBar ? background : kPalette[l];
    }
    // Each band repeats its line downwards: a brush of the line, copied row by row.
    const int x = 90 + first;
    painter->setBrushOrigin(x, 0);
    const auto band = [&](int y0, int y1, const QImage &line, const quint32 *bars) {
        if (y1 < y0)
            return;
        const QBrush brush(line);
        if (solid) {
            painter->fillRect(QRect(x, y0, width, y1 - y0 + 1), brush);
            return;
        }
        for (int c = first; c <= last;) {
            if (bars[c] == 0) {
                ++c;
                continue;
            }
            const int runStart = c;
            while (c <= last && bars[c] != 0)
                ++c;
            painter->fillRect(QRect(90 + runStart, y0, c - runStart, y1 - y0 + 1), brush);
        }
    };
    if (half.isEmpty()) {
        band(full.top(), full.bottom(), upperLine, top);
        return;
    }
    band(full.top(), half.top() - 1, upperLine, top);
    band(half.top(), half.bottom(), lowerLine, bottom);
    band(half.bottom() + 1, full.bottom(), upperLine, top);
}
