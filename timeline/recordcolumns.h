#pragma once

#include <QColor>
#include <QRect>
#include <QVarLengthArray>
#include <QtGlobal>

#include <vector>

class QPainter;
class VxRecordElementParam;

// The recordings of one window row resolved to pixel columns: for every column the bar
// that a painter drawing them one by one would leave on top, in the upper half (the last
// full-height bar) and in the lower half (the last bar of any type). Filling then costs
// the row's width, not the number of recordings. Lives for one paint only.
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

    // The visible span t0 to t1 in seconds, t0 at x 90.
    RecordColumns(qint64 t0, qint64 t1, int msPerPixel);

    void resolve(const std::vector<VxRecordElementParam> &records);
    // Over a row just filled with the opaque groove colour.
    void paint(QPainter *painter, const QRect &row, const QColor &groove) const;

private:
    struct Layer
    {
        QVarLengthArray<int, 2048> next; // union-find: the first column at or after i still open
        QVarLengthArray<quint8, 2048> bar;
        int open = 0;
    };

    int columnOf(qint64 secs) const;
    static int findOpen(Layer &layer, int column);
    static void cover(Layer &layer, int c1, int c2, Bar bar);

    qint64 t0;
    qint64 span;
    int msPerPixel;
    // Division by msPerPixel as a multiplication and shift, exact for the whole span.
    quint64 multiplier = 0;
    int shift = 0;
    int columns = 0;
    Layer upper;
    Layer lower;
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
