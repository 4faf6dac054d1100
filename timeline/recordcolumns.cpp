#include "recordcolumns.h"

#include "timelinegeometry.h"
#include "vxrecordelementparam.h"

#include <QImage>
#include <QPainter>
#include <QtAlgorithms>

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The first column from c on where whether the line holds a bar (anything but noBar)
// differs from on. On a busy row runs go on for hundreds of columns: where the processor
// has them, vector compares look at eight columns in a step.
int runEnd(const QRgb *line, int c, int width, QRgb noBar, bool on)
{
#ifdef __SSE2__
    const __m128i none = _mm_set1_epi32(int(noBar));
    // Per column a bit, set where the column has no bar; the run goes on while all eight
    // are what on says.
    const int goesOn = on ? 0 : 0xff;
    while (c + 8 <= width) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + c + 4));
        const int empty = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, none)))
            | _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, none))) << 4;
        if (empty != goesOn)
            break;
        c += 8;
    }
#endif
    while (c < width && (line[c] != noBar) == on)
        ++c;
    return c;
}

// Where the runs of columns with a bar begin and end, in pairs.
std::vector<int> runsOf(const QRgb *line, int width, QRgb noBar)
{
    std::vector<int> runs;
    for (int c = runEnd(line, 0, width, noBar, false); c < width;
         c = runEnd(line, c, width, noBar, false)) {
        runs.push_back(c);
        c = runEnd(line, c, width, noBar, true);
        runs.push_back(c);
    }
    return runs;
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

RecordColumns::RecordColumns() = default;

void RecordColumns::begin(qint64 t0, qint64 t1, int msPerPixel, const QColor &groove)
{
    this->t0 = t0;
    span = qMax<qint64>(0, t1 - t0);
    this->msPerPixel = qMax(1, msPerPixel);
    solid = groove.isValid() && groove.alpha() == 255;
    noBar = solid ? groove.rgb() : 0;
    resolved = false;
    // A column is n / msPerPixel with n = (secs - t0) * 1000 in 0 to span * 1000; a division
    // per recording would cost more than reading it. With m = ceil(2^48 / msPerPixel) and
    // e = m * msPerPixel - 2^48 < msPerPixel, n * m / 2^48 = n / msPerPixel + n * e /
    // (msPerPixel * 2^48), and the floor stays exact while n * msPerPixel <= 2^48. The product
    // fits in 64 bits while there are fewer than 2^16 columns. A constant shift, as variable
    // ones cost several steps on common processors. Other scales divide.
    const quint64 limit = quint64(1) << kShift;
    const quint64 mpp = quint64(this->msPerPixel);
    const quint64 n = quint64(span) * 1000;
    multiplier = n / mpp < 65000 && n <= limit / mpp ? (limit + mpp - 1) / mpp * 1000 : 0;
    columns = columnOf(span);
    // A bar of w columns is two blocks of the largest power of two not above w, one from
    // each end: two stores whatever its width.
    levels = 0;
    while (columns > 0 && (size_t(1) << levels) <= size_t(columns))
        ++levels;
    if (stride != size_t(columns) || blocksOf.empty()) {
        stride = size_t(columns);
        blocksOf.assign(stride + 1, 0);
        for (quint32 w = 1; w <= quint32(stride); ++w) {
            const quint32 k = 31 ^ qCountLeadingZeroBits(w);
            const quint32 level = k * quint32(stride);
            blocksOf[w] = quint64(level - (1u << k)) << 32 | level;
        }
    }
    // No store reaches past the levels; the one more is where an empty recording at the
    // span's end stores.
    const size_t layer = levels * stride;
    if (blocks.size() < 3 * layer + 1)
        blocks.resize(3 * layer + 1);
    full = blocks.data();
    half = full + layer;
    nowhere = half + layer;
    cleared = 0;
    clearLevels(std::min<size_t>(1, levels));
}

void RecordColumns::clearLevels(size_t upTo)
{
    for (quint32 *layer : {full, half})
        std::fill(layer + cleared * stride, layer + upTo * stride, 0u);
    cleared = upTo;
}

inline int RecordColumns::columnOf(qint64 secs) const
{
    if (multiplier)
        return int(Multiply{multiplier}(quint64(secs)));
    return int(secs * 1000 / msPerPixel);
}

template <typename Scale>
void RecordColumns::cover(const VxRecordElementParam *records, size_t count, Scale columnOf)
{
    // Locals, so that the stores into the blocks do not make the compiler reload them.
    const qint64 start = t0;
    const qint64 end = span;
    quint32 *const base = blocks.data();
    const quint32 nowherePart = quint32(nowhere - base);
    // By type (6 for any outside 0 to 5) and subtype (3 for any outside 0 to 2): the bar in
    // the low half, where in the blocks its stores go in the high half. A table, as the
    // data decides and a branch would be mispredicted.
    quint64 target[7 * 4];
    for (unsigned type = 0; type < 7; ++type) {
        for (unsigned subType = 0; subType < 4; ++subType) {
            const Bar bar = type < 6 ? Bar(kBars[type][subType]) : NoBar;
            const quint32 *const part = bar == NoBar ? nowhere : isFullHeight(bar) ? full : half;
            target[type * 4 + subType] = quint64(part - base) << 32 | bar;
        }
    }
    const quint64 *const step = blocksOf.data();
    // The first level's offset that the pass has not cleared yet.
    quint32 unclear = quint32(cleared * stride);
    for (size_t i = 0; i < count; ++i) {
        const VxRecordElementParam &record = records[i];
        // Clamped without branches: recordings lie in and out of view in any order.
        const qint64 a = std::min(std::max<qint64>(qint64(record.startSecs) - start, 0), end);
        const qint64 b = std::min(std::max<qint64>(qint64(record.stopSecs) - start, 0), end);
        const quint32 c1 = columnOf(quint64(a));
        const quint32 c2 = columnOf(quint64(b));
        const quint32 width = c2 > c1 ? c2 - c1 : 0;
        const unsigned type = std::min(unsigned(record.recordType), 6u);
        const unsigned subType = std::min(unsigned(record.recordSubType), 3u);
        const quint64 t = target[type * 4 + subType];
        // A recording without a column stores nowhere rather than skipping: which ones
        // have none the data decides.
        const quint32 part = width ? quint32(t >> 32) : nowherePart;
        const quint64 s = step[width];
        if (Q_UNLIKELY(quint32(s) >= unclear)) {
            clearLevels(quint32(s) / stride + 1);
            unclear = quint32(cleared * stride);
        }
        const quint32 value = (quint32(i + 1) << 3) | quint32(t);
        // Later recordings lie on top: in stored order every store is the highest yet.
        base[part + quint32(s) + c1] = value;
        base[part + quint32(s >> 32) + c2] = value;
    }
}

void RecordColumns::resolve(const std::vector<VxRecordElementParam> &records)
{
    if (!canResolve(records.size()) || columns <= 0)
        return;
    if (multiplier)
        cover(records.data(), records.size(), Multiply{multiplier});
    else
        cover(records.data(), records.size(), Divide{quint64(msPerPixel)});
    resolved = true;
}

void RecordColumns::settle()
{
    // Each block hands its recordings down to the two halves it is made of.
    for (size_t k = cleared; k-- > 1;) {
        const size_t halfBlock = size_t(1) << (k - 1);
        const size_t count = size_t(columns) - (size_t(1) << k) + 1;
        for (quint32 *layer : {full, half}) {
            const quint32 *from = layer + k * stride;
            quint32 *to = layer + (k - 1) * stride;
            // Two loops, so that neither reads what it writes.
            for (size_t c = 0; c < count; ++c)
                to[c] = std::max(to[c], from[c]);
            for (size_t c = 0; c < count; ++c)
                to[c + halfBlock] = std::max(to[c + halfBlock], from[c]);
        }
    }
    // The lower half shows the last bar of either height.
    for (size_t c = 0; c < size_t(columns); ++c)
        half[c] = std::max(half[c], full[c]);
}

RecordColumns::Palette RecordColumns::palette() const
{
    static_assert(sizeof kPalette / sizeof kPalette[0] == std::tuple_size<Palette>::value,
                  "a colour for every bar");
    Palette colours;
    std::copy(std::begin(kPalette), std::end(kPalette), colours.begin());
    colours[NoBar] = noBar;
    return colours;
}

void RecordColumns::makeLines()
{
    const Palette colours = palette();
    if (upperLine.width() != columns) {
        upperLine = QImage(columns, 1, QImage::Format_RGB32);
        lowerLine = QImage(columns, 1, QImage::Format_RGB32);
    }
    auto *upper = reinterpret_cast<QRgb *>(upperLine.scanLine(0));
    auto *lower = reinterpret_cast<QRgb *>(lowerLine.scanLine(0));
    for (int c = 0; c < columns; ++c) {
        upper[c] = colours[full[c] & 7];
        lower[c] = colours[half[c] & 7];
    }
}

void RecordColumns::paint(QPainter *painter, const QRect &row)
{
    if (!resolved)
        return;
    resolved = false;
    settle();
    makeLines();
    const QRect full = barRect(BlackBar, row, 0, 1);
    const QRect half = barRect(GreenBar, row, 0, 1);
    if (full.isEmpty())
        return;
    const auto *upper = reinterpret_cast<const QRgb *>(upperLine.constScanLine(0));
    const auto *lower = reinterpret_cast<const QRgb *>(lowerLine.constScanLine(0));
    // An opaque groove fills the columns without a bar, which the groove has already
    // painted: the line goes in one piece, from the first to the last bar (a bar of the
    // groove's own colour at either end is left to the groove, which looks the same).
    // Otherwise only the runs of columns with a bar are filled, and the rest shows through.
    std::vector<int> upperRuns;
    std::vector<int> lowerRuns;
    if (solid) {
        const int first = runEnd(lower, 0, columns, noBar, false);
        int last = columns;
        while (last > first && lower[last - 1] == noBar)
            --last;
        upperRuns = {first, last};
        lowerRuns = upperRuns;
    } else {
        upperRuns = runsOf(upper, columns, noBar);
        lowerRuns = runsOf(lower, columns, noBar);
    }
    // Each band repeats its line downwards: a brush of the line, copied row by row.
    const int x = TimelineGeometry::headerWidth;
    painter->setBrushOrigin(x, 0);
    const auto band = [&](int y0, int y1, const QImage &line, const std::vector<int> &runs) {
        if (y1 < y0)
            return;
        const QBrush brush(line);
        for (size_t i = 0; i + 1 < runs.size(); i += 2) {
            if (runs[i + 1] > runs[i])
                painter->fillRect(QRect(x + runs[i], y0, runs[i + 1] - runs[i], y1 - y0 + 1), brush);
        }
    };
    if (half.isEmpty()) {
        band(full.top(), full.bottom(), upperLine, upperRuns);
        return;
    }
    band(full.top(), half.top() - 1, upperLine, upperRuns);
    band(half.top(), half.bottom(), lowerLine, lowerRuns);
    band(half.bottom() + 1, full.bottom(), upperLine, upperRuns);
}
