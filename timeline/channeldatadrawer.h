#pragma once

#include "rowdrawer.h"
#include "tickmarksdrawer.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class RecordColumns;
class RecordMgr;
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
    // Resolve the recordings anew at every paint, as after every change of view: for
    // benchmarks. Process-wide.
    static void setKeepColumns(bool on);

protected:
    void drawRecordSegment(int x1, int x2, int recordType, int recordSubType, QPainter *painter);

private:
    void drawRecords(const TimelinePaintState &state, QPainter *painter, const char *key,
                     qint64 t0, qint64 t1);
    // Under the record map lock.
    void resolveColumns(RecordMgr *mgr, const QString &channel,
                        const std::vector<VxRecordElementParam> &records);
    void drawEachRecord(const TimelinePaintState &state, QPainter *painter,
                        const std::vector<VxRecordElementParam> &records, qint64 t0, qint64 t1);
    void drawPlayPosition(const TimelinePaintState &state, QPainter *painter,
                          const VideoWndInfo &info, qint64 t0);
    void drawHeader(const TimelinePaintState &state, QPainter *painter, int wnd);

    // The base line and short ticks along the row's bottom, with the pointer line.
    TickMarksDrawer ticks{false};

    // What the kept columns were resolved from: while it is the same, so is the picture,
    // and a repaint for the play position or the pointer only fills them.
    struct ColumnsSource
    {
        quint64 generation = 0;
        QString channel;
        qint64 t0 = 0;
        qint64 t1 = 0;
        int msPerPixel = 0;
        QColor groove;

        bool operator==(const ColumnsSource &other) const;
    };
    std::unique_ptr<RecordColumns> m_columns;
    ColumnsSource m_columnsSource;
};
