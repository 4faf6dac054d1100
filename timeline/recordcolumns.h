#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

class QPainter;
class VxRecordElementParam;

// The recordings of one window row resolved to pixel columns during one paint: for every
// column the bar that a painter drawing them one by one would leave on top, in the upper
// half (the last full-height bar) and in the lower half (the last bar of any type).
// Filling then costs the row's width, not the number of recordings. Nothing resolved
// outlives the paint; only the memory is reused.
class RecordColumns
{
public:
    enum Bar : quint8 { NoBar, BlackBar, PinkBar, RedBar, GreenBar, DarkGreenBar };

    static Bar barOf(int recordType, int recordSubType);
    static bool isFullHeight(Bar bar) { return bar >= BlackBar && bar <= RedBar; }
    static QColor colorOf(Bar bar);
    // The pixels a bar from x1 to x2 covers in the row, trimmed at the bottom.
    static QRect barRect(Bar bar, const QRect &row, int x1, int x2);
    // Resolving relies on every bar covering what lies under it.
    static bool barsOpaque();
    // A column keeps the position of its bar's recording in 29 bits.
    static bool canResolve(size_t recordCount) { return recordCount < (size_t(1) << 29); }

    RecordColumns();
    RecordColumns(const RecordColumns &) = delete;
    RecordColumns &operator=(const RecordColumns &) = delete;

    // Starts a row's paint: the visible span t0 to t1 in seconds, t0 at x 90, over the
    // groove (columns without a bar are left alone unless the groove is opaque). Allocates,
    // so it comes before the record map lock; forgets whatever was resolved before.
    void begin(qint64 t0, qint64 t1, int msPerPixel, const QColor &groove);
    // Under the record map lock: one pass over the recordings in stored order. Allocates
    // nothing.
    void resolve(const std::vector<VxRecordElementParam> &records);
    // After the lock: fills what was resolved since begin(), then forgets it.
    void paint(QPainter *painter, const QRect &row);

private:
    template <typename Scale>
    void cover(const VxRecordElementParam *records, size_t first, size_t last, Scale columnOf);
    // The same, eight recordings at a time, where the processor and the span allow: how
    // many from the first it covered.
    size_t coverEights(const VxRecordElementParam *records, size_t count);
    void clearLevels(size_t upTo);
    using Palette = std::array<QRgb, 6>;
    Palette palette() const;
    void settle();
    void makeLines();
    int columnOf(qint64 secs) const;

    qint64 t0 = 0;
    qint64 span = 0;
    int msPerPixel = 1;
    // Division by msPerPixel as a multiplication and shift, exact for the whole span.
    quint64 multiplier = 0;
    // The same in 32 bits for eight columns at a time, where the span allows.
    quint32 narrowMultiplier = 0;
    int narrowShift = 0;
    int columns = 0;
    // What a column without a bar holds in the lines: the opaque groove, else nothing.
    bool solid = false;
    QRgb noBar = 0;
    bool resolved = false;
    // Per height of bar (full, lower half), level k at k * stride: at k * stride + c the
    // highest (position + 1) << 3 | bar of the recordings of that height that cover columns c
    // to c + 2^k - 1. Every recording stores into one of them only; the lower half's top is
    // the higher of the two. A third part takes the stores of recordings without a bar or
    // without a column. Levels are cleared as the pass first reaches them.
    size_t levels = 0;
    size_t cleared = 0;
    size_t stride = 0;
    std::vector<quint32> blocks;
    quint32 *full = nullptr;
    quint32 *half = nullptr;
    quint32 *nowhere = nullptr;
    // By width w in columns: the two blocks of the largest power of two 2^k not above it, at
    // level k, one from each end; in the low half from the first column, in the high half
    // from the column after the last. Width 0 stores twice at the first column. It depends on
    // the stride only.
    std::vector<quint64> blocksOf;
    // The resolved picture, one pixel per column: the upper half's and the lower half's.
    QImage upperLine;
    QImage lowerLine;
};

inline RecordColumns::Bar RecordColumns::barOf(int recordType, int recordSubType)
{
    // A table rather than branches: types come in any order and would defeat prediction.
    static constexpr Bar table[6][3] = {
        {NoBar, NoBar, NoBar},
        {BlackBar, PinkBar, RedBar},
        {GreenBar, GreenBar, GreenBar},
        {NoBar, NoBar, NoBar},
        {NoBar, NoBar, NoBar},
        {DarkGreenBar, DarkGreenBar, DarkGreenBar},
    };
    const unsigned type = unsigned(recordType) < 6 ? unsigned(recordType) : 0;
    const unsigned subType = unsigned(recordSubType) < 3 ? unsigned(recordSubType) : 0;
    return table[type][subType];
}
