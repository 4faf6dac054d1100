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
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZEL_EIGHT_AT_A_TIME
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

// Raises each of count tops to the other's where that is higher.
void raisePlain(quint32 *__restrict to, const quint32 *__restrict from, size_t count)
{
    for (size_t c = 0; c < count; ++c)
        to[c] = std::max(to[c], from[c]);
}

#ifdef ZEL_EIGHT_AT_A_TIME
// The same loop built for AVX2. Chosen at run time, not by an indirect function that the
// loader resolves: that would run before a sanitizer's runtime is up.
__attribute__((target("avx2"))) void raiseAvx2(quint32 *__restrict to, const quint32 *__restrict from,
                                               size_t count)
{
    for (size_t c = 0; c < count; ++c)
        to[c] = std::max(to[c], from[c]);
}
#endif

void raise(quint32 *__restrict to, const quint32 *__restrict from, size_t count)
{
#ifdef ZEL_EIGHT_AT_A_TIME
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        raiseAvx2(to, from, count);
        return;
    }
#endif
    raisePlain(to, from, count);
}

#ifdef ZEL_EIGHT_AT_A_TIME
// Eight columns a step: the colours fit one register, picked by their bar.
__attribute__((target("avx2"))) size_t colourEights(QRgb *line, const quint32 *tops,
                                                   const std::array<QRgb, 6> &colours, size_t count)
{
    const __m256i palette = _mm256_setr_epi32(int(colours[0]), int(colours[1]), int(colours[2]),
                                              int(colours[3]), int(colours[4]), int(colours[5]), 0, 0);
    const __m256i bar = _mm256_set1_epi32(7);
    size_t c = 0;
    for (; c + 8 <= count; c += 8) {
        const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tops + c));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + c),
                            _mm256_permutevar8x32_epi32(palette, _mm256_and_si256(top, bar)));
    }
    return c;
}
#endif

void colour(QRgb *line, const quint32 *tops, const std::array<QRgb, 6> &colours, size_t count)
{
    size_t c = 0;
#ifdef ZEL_EIGHT_AT_A_TIME
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        c = colourEights(line, tops, colours, count);
#endif
    for (; c < count; ++c)
        line[c] = colours[tops[c] & 7];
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
    // For 32-bit distances a < 2^32 and m = ceil(2^k * 1000 / msPerPixel) < 2^32, a * m / 2^k
    // exceeds a * 1000 / msPerPixel by less than a / 2^k, so its floor is exact while
    // a * msPerPixel <= 2^k: 32 where that holds, as then the column is the product's high
    // half as it stands, else the largest such k below 54 (where 2^k * 1000 still fits).
    narrowMultiplier = 0;
    if (t0 >= 0 && t0 + span <= qint64(0xffffffffu)) {
        int k = 0;
        while (k < 53 && ((quint64(2) << k) * 1000 + mpp - 1) / mpp < (quint64(1) << 32))
            ++k;
        if (k >= 32 && quint64(span) * mpp <= quint64(1) << 32)
            k = 32;
        if (quint64(span) * mpp <= quint64(1) << k) {
            narrowShift = k;
            narrowMultiplier = quint32(((quint64(1) << k) * 1000 + mpp - 1) / mpp);
        }
    }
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
    // No store reaches past the levels; the two more are where empty recordings at the
    // span's end store.
    const size_t layer = levels * stride;
    if (blocks.size() < 3 * layer + 2)
        blocks.resize(3 * layer + 2);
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
void RecordColumns::cover(const VxRecordElementParam *records, size_t first, size_t last,
                          Scale columnOf)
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
    for (size_t i = first; i < last; ++i) {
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
    const size_t count = records.size();
    const size_t done = coverEights(records.data(), count);
    if (multiplier)
        cover(records.data(), done, count, Multiply{multiplier});
    else
        cover(records.data(), done, count, Divide{quint64(msPerPixel)});
    resolved = true;
}

#ifdef ZEL_EIGHT_AT_A_TIME
namespace {

// The columns of eight distances: the high halves of the two products in each 64-bit lane,
// shifted by the rest of the scale's shift.
__attribute__((target("avx2"), always_inline)) inline __m256i eightColumns(__m256i a, __m256i multiply,
                                                                          bool shifted, __m128i shift)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, multiply), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), multiply);
    const __m256i high = _mm256_blend_epi32(even, odd, 0xaa);
    return shifted ? _mm256_srl_epi32(high, shift) : high;
}

} // namespace

__attribute__((target("avx2"))) size_t RecordColumns::coverEights(const VxRecordElementParam *records,
                                                                  size_t count)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // Scales of more than a second a pixel, where a column is the high half of the product,
    // shifted further unless the row is wide enough.
    if (!avx2 || !narrowMultiplier || narrowShift < 32 || count < 8)
        return 0;
    // The four fields one after the other, as sixteen bytes that one load reads.
    const VxRecordElementParam &first = records[0];
    const char *const at = reinterpret_cast<const char *>(&first.recordType);
    if (reinterpret_cast<const char *>(&first.recordSubType) != at + 4
        || reinterpret_cast<const char *>(&first.startSecs) != at + 8
        || reinterpret_cast<const char *>(&first.stopSecs) != at + 12)
        return 0;
    constexpr size_t size = sizeof(VxRecordElementParam);
    quint32 *const base = blocks.data();
    const bool shifted = narrowShift > 32;
    const __m128i shift = _mm_cvtsi32_si128(narrowShift - 32);
    // The loop's constants, read from memory where they are used: there are more of them
    // than registers, and the compiler would rebuild some from general registers in vector
    // steps, the resource this loop runs short of, where a load is nearly free.
    enum { Low, High, Multiply, One, Rows, Seven, Three, Exponent, TypeBars, AlarmBars, Parts,
           NoColumn, Constants };
    alignas(32) __m256i constants[Constants];
    constants[Low] = _mm256_set1_epi32(int(quint32(t0)));
    constants[High] = _mm256_set1_epi32(int(quint32(t0 + span)));
    constants[Multiply] = _mm256_set1_epi64x(qint64(narrowMultiplier));
    constants[One] = _mm256_set1_epi32(1);
    constants[Rows] = _mm256_set1_epi32(int(stride));
    constants[Seven] = _mm256_set1_epi32(7);
    constants[Three] = _mm256_set1_epi32(3);
    constants[Exponent] = _mm256_set1_epi32(127);
    // The bar of a type (7 for any outside 0 to 6), an alarm's of its subtype (3 for any
    // outside 0 to 2), and the part of the blocks a bar stores into. Recordings without a
    // column store one further into the part without a bar, so that at level 0 the store
    // from their end lands there too.
    constants[TypeBars] = _mm256_setr_epi32(0, 0, GreenBar, 0, 0, DarkGreenBar, 0, 0);
    constants[AlarmBars] = _mm256_setr_epi32(BlackBar, PinkBar, RedBar, BlackBar, 0, 0, 0, 0);
    const int fullPart = int(full - base);
    const int halfPart = int(half - base);
    const int nowherePart = int(nowhere - base);
    constants[Parts] = _mm256_setr_epi32(nowherePart, fullPart, fullPart, fullPart, halfPart,
                                         halfPart, 0, 0);
    constants[NoColumn] = _mm256_set1_epi32(nowherePart + 1);
    // (position + 1) << 3 of each of the eight, advanced before each eight.
    __m256i positions = _mm256_setr_epi32(-56, -48, -40, -32, -24, -16, -8, 0);
    const __m256i advance = _mm256_set1_epi32(8 << 3);
    __m256i lastCleared = _mm256_set1_epi32(int(cleared) - 1);
    // Each eight's stores go three eights later, from a ring of buffers, so that they
    // neither wait for the vector stores just made nor hold up the arithmetic that follows.
    constexpr int behind = 4;
    alignas(32) quint32 froms[behind][8];
    alignas(32) quint32 tos[behind][8];
    alignas(32) quint32 value[behind][8];
    int next = 0;
    int waiting = 0;
    const auto put = [&](int buffer) {
        const quint32 *const from = froms[buffer];
        const quint32 *const to = tos[buffer];
        const quint32 *const v = value[buffer];
        for (int r = 0; r < 8; ++r) {
            base[from[r]] = v[r];
            base[to[r]] = v[r];
        }
    };
    const size_t end = count & ~size_t(7);
    const __m256i *constant = constants;
    for (size_t i = 0; i < end; i += 8) {
        // Hidden from the compiler, so that it reads the constants here rather than once.
        asm("" : "+r"(constant));
        const __m256i low = constant[Low];
        const __m256i high = constant[High];
        const __m256i one = constant[One];
        positions = _mm256_add_epi32(positions, advance);
        const char *const p = at + i * size;
        const auto load = [p](size_t r) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + r * size));
        };
        // Records 0 to 3 in the low half, 4 to 7 in the high half, then by field.
        const __m256i y0 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(0)), load(4), 1);
        const __m256i y1 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(1)), load(5), 1);
        const __m256i y2 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(2)), load(6), 1);
        const __m256i y3 = _mm256_inserti128_si256(_mm256_castsi128_si256(load(3)), load(7), 1);
        const __m256i u1 = _mm256_unpackhi_epi32(y0, y1);
        const __m256i u3 = _mm256_unpackhi_epi32(y2, y3);
        const __m256i starts = _mm256_unpacklo_epi64(u1, u3);
        const __m256i stops = _mm256_unpackhi_epi64(u1, u3);
        const __m256i a = _mm256_sub_epi32(_mm256_min_epu32(_mm256_max_epu32(starts, low), high), low);
        const __m256i b = _mm256_sub_epi32(_mm256_min_epu32(_mm256_max_epu32(stops, low), high), low);
        // Eight that all lie outside the span or end before they start store nothing.
        if (!_mm256_movemask_epi8(_mm256_cmpgt_epi32(b, a)))
            continue;
        const __m256i u0 = _mm256_unpacklo_epi32(y0, y1);
        const __m256i u2 = _mm256_unpacklo_epi32(y2, y3);
        const __m256i type = _mm256_unpacklo_epi64(u0, u2);
        const __m256i subType = _mm256_unpackhi_epi64(u0, u2);

        const __m256i c1 = eightColumns(a, constant[Multiply], shifted, shift);
        const __m256i c2 = eightColumns(b, constant[Multiply], shifted, shift);
        const __m256i some = _mm256_cmpgt_epi32(c2, c1);
        const __m256i width = _mm256_max_epi32(_mm256_sub_epi32(c2, c1), one);

        const __m256i typeBar = _mm256_permutevar8x32_epi32(constant[TypeBars],
                                                            _mm256_min_epu32(type, constant[Seven]));
        const __m256i alarmBar = _mm256_permutevar8x32_epi32(
            constant[AlarmBars], _mm256_min_epu32(subType, constant[Three]));
        const __m256i bar = _mm256_blendv_epi8(typeBar, alarmBar, _mm256_cmpeq_epi32(type, one));
        const __m256i part = _mm256_blendv_epi8(
            constant[NoColumn], _mm256_permutevar8x32_epi32(constant[Parts], bar), some);

        // Level k = floor(log2(width)) from the exponent of the width as a float.
        const __m256i k = _mm256_sub_epi32(
            _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(width)), 23),
            constant[Exponent]);
        if (Q_UNLIKELY(_mm256_movemask_epi8(_mm256_cmpgt_epi32(k, lastCleared)))) {
            alignas(32) qint32 levelOf[8];
            _mm256_store_si256(reinterpret_cast<__m256i *>(levelOf), k);
            clearLevels(size_t(*std::max_element(levelOf, levelOf + 8)) + 1);
            lastCleared = _mm256_set1_epi32(int(cleared) - 1);
        }
        const __m256i level = _mm256_add_epi32(part, _mm256_mullo_epi32(k, constant[Rows]));
        const __m256i f = _mm256_add_epi32(level, c1);
        const __m256i t = _mm256_sub_epi32(_mm256_add_epi32(level, c2), _mm256_sllv_epi32(one, k));
        _mm256_store_si256(reinterpret_cast<__m256i *>(froms[next]), f);
        _mm256_store_si256(reinterpret_cast<__m256i *>(tos[next]), t);
        _mm256_store_si256(reinterpret_cast<__m256i *>(value[next]), _mm256_or_si256(positions, bar));
        // Later recordings lie on top: in stored order every store is the highest yet.
        next = (next + 1) % behind;
        if (waiting == behind - 1)
            put(next);
        else
            ++waiting;
    }
    for (; waiting > 0; --waiting)
        put((next + behind - waiting) % behind);
    return end;
}
#else
size_t RecordColumns::coverEights(const VxRecordElementParam *, size_t)
{
    return 0;
}
#endif

void RecordColumns::settle()
{
    // Each block hands its recordings down to the two halves it is made of.
    for (size_t k = cleared; k-- > 1;) {
        const size_t halfBlock = size_t(1) << (k - 1);
        const size_t count = size_t(columns) - (size_t(1) << k) + 1;
        for (quint32 *layer : {full, half}) {
            const quint32 *from = layer + k * stride;
            quint32 *to = layer + (k - 1) * stride;
            raise(to, from, count);
            raise(to + halfBlock, from, count);
        }
    }
    // The lower half shows the last bar of either height.
    raise(half, full, size_t(columns));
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
    colour(reinterpret_cast<QRgb *>(upperLine.scanLine(0)), full, colours, size_t(columns));
    colour(reinterpret_cast<QRgb *>(lowerLine.scanLine(0)), half, colours, size_t(columns));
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
