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

constexpr int kShift = 48;

// The bar of a type (0 to 5, others none) and subtype (0 to 2, the last column for others).
constexpr quint8 kBars[6][4] = {
    {0, 0, 0, 0}, {1, 2, 3, 1}, {4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 5, 5},
};

// Powers of two by exponent: a load is cheaper than a shift by a variable count.
constexpr quint32 kPowers[32] = {
    1u << 0,  1u << 1,  1u << 2,  1u << 3,  1u << 4,  1u << 5,  1u << 6,  1u << 7,
    1u << 8,  1u << 9,  1u << 10, 1u << 11, 1u << 12, 1u << 13, 1u << 14, 1u << 15,
    1u << 16, 1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 21, 1u << 22, 1u << 23,
    1u << 24, 1u << 25, 1u << 26, 1u << 27, 1u << 28, 1u << 29, 1u << 30, 1u << 31,
};

// Columns of seconds from t0: a multiplication and a constant shift, or where that would
// not be exact a division.
struct Multiply
{
    quint64 multiplier;
    quint32 operator()(quint64 secs) const { return quint32((secs * multiplier) >> kShift); }
};

struct Divide
{
    quint64 msPerPixel;
    quint32 operator()(quint64 secs) const { return quint32(secs * 1000 / msPerPixel); }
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
    // A column is n / msPerPixel with n = (secs - t0) * 1000 in 0 to span * 1000; a division
    // per recording would cost more than reading it. With m = ceil(2^48 / msPerPixel) and
    // e = m * msPerPixel - 2^48 < msPerPixel, n * m / 2^48 = n / msPerPixel + n * e /
    // (msPerPixel * 2^48), and the floor stays exact while n * msPerPixel <= 2^48. The product
    // fits in 64 bits while there are fewer than 2^16 columns. A constant shift, as variable
    // ones cost several steps on common processors. Other scales divide.
    const quint64 limit = quint64(1) << kShift;
    const quint64 n = quint64(span) * 1000;
    if (n / quint64(this->msPerPixel) < 65000 && n <= limit / quint64(this->msPerPixel))
        multiplier = (limit + quint64(this->msPerPixel) - 1) / quint64(this->msPerPixel) * 1000;
    columns = columnOf(span);
    // A bar of w columns is two blocks of the largest power of two not above w, one from
    // each end: two stores whatever its width.
    while (columns > 0 && (size_t(1) << levels) <= size_t(columns))
        ++levels;
    stride = size_t(columns);
}

void RecordColumns::prepare(size_t widest, bool keepHighest)
{
    used = 0;
    while (used < levels && (size_t(1) << used) <= widest)
        ++used;
    // A recording without a bar in a half lands at the same place in the third part.
    const size_t layer = levels * stride;
    blocks.reset(new quint32[3 * layer + 1]);
    lower = blocks.get();
    upper = lower + layer;
    nowhere = upper + layer;
    std::fill(lower, lower + used * stride, 0u);
    std::fill(upper, upper + used * stride, 0u);
    // Only stores that keep the highest read what they overwrite.
    if (keepHighest)
        std::fill(nowhere, nowhere + layer, 0u);
}

inline int RecordColumns::columnOf(qint64 secs) const
{
    if (multiplier)
        return int(Multiply{multiplier}(quint64(secs)));
    return int(secs * 1000 / msPerPixel);
}

template <bool StoredOrder, typename Scale>
void RecordColumns::cover(const VxRecordElementParam *records, const quint32 *order,
                          size_t first, size_t last, Scale columnOf)
{
    // Locals, so that the stores into the blocks do not make the compiler reload them.
    const qint64 start = t0;
    const qint64 end = span;
    const quint32 width = quint32(stride);
    // By bar: where its two halves go. A table, as the data decides and a branch would be
    // mispredicted.
    quint32 *target[8][2];
    for (unsigned bar = 0; bar < 8; ++bar) {
        target[bar][0] = bar != NoBar && bar <= DarkGreenBar ? lower : nowhere;
        target[bar][1] = isFullHeight(Bar(bar)) ? upper : nowhere;
    }
    for (size_t p = first; p < last; ++p) {
        const size_t i = StoredOrder ? p : order[p];
        const VxRecordElementParam &record = records[i];
        quint64 a = quint64(qint64(record.startSecs) - start);
        quint64 b = quint64(qint64(record.stopSecs) - start);
        // Almost every recording lies within the span; a negative distance is huge here.
        if (Q_UNLIKELY((a > quint64(end)) | (b > quint64(end)))) {
            a = quint64(std::min(std::max<qint64>(qint64(a), 0), end));
            b = quint64(std::min(std::max<qint64>(qint64(b), 0), end));
        }
        const quint32 c1 = columnOf(a);
        const quint32 c2 = columnOf(b);
        // Far more recordings than columns: most lie within one column and paint nothing.
        // Where that varies little the branch costs next to nothing.
        if (c2 <= c1)
            continue;
        const unsigned type = unsigned(record.recordType) < 6 ? unsigned(record.recordType) : 0;
        const unsigned bar = kBars[type][std::min(unsigned(record.recordSubType), 3u)];
        const quint32 w = c2 - c1;
        const quint32 k = 31 ^ qCountLeadingZeroBits(w);
        const quint32 from = k * width + c1;
        const quint32 to = from + w - kPowers[k];
        quint32 *const l = target[bar][0];
        quint32 *const u = target[bar][1];
        const quint32 value = (quint32(i + 1) << 3) | bar;
        if (StoredOrder) {
            // Later recordings lie on top: in stored order every store is the highest yet.
            l[from] = value;
            l[to] = value;
            u[from] = value;
            u[to] = value;
        } else {
            l[from] = std::max(l[from], value);
            l[to] = std::max(l[to], value);
            u[from] = std::max(u[from], value);
            u[to] = std::max(u[to], value);
        }
    }
}

void RecordColumns::cover(const VxRecordElementParam *records, const quint32 *order,
                          size_t first, size_t last)
{
    if (multiplier && order)
        cover<false>(records, order, first, last, Multiply{multiplier});
    else if (multiplier)
        cover<true>(records, order, first, last, Multiply{multiplier});
    else if (order)
        cover<false>(records, order, first, last, Divide{quint64(msPerPixel)});
    else
        cover<true>(records, order, first, last, Divide{quint64(msPerPixel)});
}

void RecordColumns::resolve(const std::vector<VxRecordElementParam> &records,
                            const RecordStartIndex *index)
{
    if (!canResolve(records.size()) || blocks)
        return;
    const VxRecordElementParam *data = records.data();
    if (!index || !index->isFor(records)) {
        prepare(size_t(columns), false);
        cover(data, nullptr, 0, records.size());
        return;
    }
    // No recording is wider than the longest one, one column more where it straddles two.
    const qint64 longest = std::min<qint64>(index->longest(), span);
    prepare(size_t(longest * 1000 / msPerPixel) + 1, !index->inStartOrder());
    const auto reaching = index->reaching(records, t0, t0 + span);
    if (index->inStartOrder()) {
        cover(data, nullptr, reaching.first, reaching.second);
    } else if ((reaching.second - reaching.first) * 2 < records.size()) {
        cover(data, index->order(), reaching.first, reaching.second);
    } else {
        // Most of the day in view: reading in stored order beats jumping through the index.
        cover(data, nullptr, 0, records.size());
    }
}

void RecordColumns::settle()
{
    // Each block hands its recordings down to the two halves it is made of.
    for (size_t k = used; k-- > 1;) {
        const size_t half = size_t(1) << (k - 1);
        const size_t count = size_t(columns) - (size_t(1) << k) + 1;
        for (quint32 *layer : {lower, upper}) {
            const quint32 *from = layer + k * stride;
            quint32 *to = layer + (k - 1) * stride;
            // Two loops, so that neither reads what it writes.
            for (size_t c = 0; c < count; ++c)
                to[c] = std::max(to[c], from[c]);
            for (size_t c = 0; c < count; ++c)
                to[c + half] = std::max(to[c + half], from[c]);
        }
    }
}

void RecordColumns::paint(QPainter *painter, const QRect &row, const QColor &groove)
{
    if (!blocks)
        return;
    settle();
    const quint32 *bottom = lower;
    const quint32 *top = upper;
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
