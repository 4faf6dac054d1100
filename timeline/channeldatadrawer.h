#pragma once

#include "rowdrawer.h"
#include "tickmarksdrawer.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class RecordColumns;
class VxRecordElementParam;

struct VideoWndInfo;

// A window row: the recordings of the channel in one video window, its play position,
// the header cell with the window's label, and short ticks over all of it.
class ChannelDataDrawer : public RowDrawer
{
public:
    ChannelDataDrawer();
    ~ChannelDataDrawer() override;
    void draw(NvrTimeline *timeline, QPainter *painter) override;

    // Paint every recording with its own fill even where resolving them to columns would
    // give the same pixels: the reference for tests and benchmarks. Process-wide.
    static void setPaintEachRecord(bool on);

protected:
    void drawRecordSegment(int x1, int x2, int recordType, int recordSubType, QPainter *painter);

private:
    void drawRecords(const TimelinePaintState &state, QPainter *painter, const char *key,
                     qint64 t0, qint64 t1);
    void drawEachRecord(const TimelinePaintState &state, QPainter *painter,
                        const std::vector<VxRecordElementParam> &records, qint64 t0, qint64 t1);
    // A short mark at the top of the row at each bookmark of the channel in [t0Ms, t1Ms].
    void drawBookmarks(const TimelinePaintState &state, QPainter *painter, const char *key,
                       qint64 t0Ms, qint64 t1Ms);
    // A thin band under the bookmarks' marks over each stretch of motion a search found in
    // the channel's recordings, within [t0Ms, t1Ms].
    void drawMotionHits(const TimelinePaintState &state, QPainter *painter, const char *key,
                        qint64 t0Ms, qint64 t1Ms);
    void drawPlayPosition(const TimelinePaintState &state, QPainter *painter,
                          const VideoWndInfo &info, qint64 t0);
    void drawHeader(const TimelinePaintState &state, QPainter *painter, int wnd);

    // The base line and short ticks along the row's bottom, with the pointer line.
    TickMarksDrawer ticks{false};

    // Scratch of every paint: its memory is reused, never what it held.
    std::unique_ptr<RecordColumns> m_columns;
};
