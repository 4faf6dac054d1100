#pragma once

#include "nvrtimeline.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmgr.h"
#include "recordsource.h"
#include "sourcerecordmgr.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <vector>

namespace bench {

inline QDateTime benchDay()
{
    return QDate(2026, 6, 15).startOfDay();
}

inline QByteArray keyOf(int channel)
{
    return "nvr1/ch" + QByteArray::number(channel + 1);
}

// count recordings spread over the day in time order, as a busy camera leaves them: clips
// of every type that touch or overlap their neighbours. Named only where a list shows them.
inline std::vector<VxRecordElementParam> dayOfRecordings(int channel, int count, bool named)
{
    QRandomGenerator random(quint32(1000 + channel));
    const qint64 s0 = benchDay().toSecsSinceEpoch();
    const qint64 slot = qMax<qint64>(1, 86400 / qMax(1, count));
    std::vector<VxRecordElementParam> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        VxRecordElementParam record;
        if (named) {
            record = VxRecordElementParam(
                QStringLiteral("ch%1_%2").arg(channel + 1, 2, 10, QLatin1Char('0')).arg(i, 7, 10, QLatin1Char('0')),
                QDateTime(), QDateTime(), 0, 0);
        }
        const int kind = random.bounded(10);
        record.recordType = kind < 3 ? 1 : kind < 8 ? 2 : 5;
        record.recordSubType = kind < 3 ? kind : 0;
        record.startSecs = quint32(s0 + qint64(i) * 86400 / qMax(1, count));
        record.stopSecs = quint32(record.startSecs + 1 + random.bounded(int(2 * slot)));
        records.push_back(record);
    }
    return records;
}

// count recordings of 1 to 600 s that start anywhere in the day, so that they overlap
// heavily, each with a name, in start order: what a camera with many motion clips leaves.
inline std::vector<VxRecordElementParam> randomDayOfRecordings(int channel, int count)
{
    QRandomGenerator random(quint32(5000 + channel));
    const quint32 s0 = quint32(benchDay().toSecsSinceEpoch());
    std::vector<quint32> starts(size_t(qMax(0, count)));
    for (quint32 &start : starts)
        start = s0 + random.bounded(86400u);
    std::sort(starts.begin(), starts.end());
    std::vector<VxRecordElementParam> records;
    records.reserve(starts.size());
    const QString prefix = QStringLiteral("ch%1_").arg(channel + 1, 2, 10, QLatin1Char('0'));
    for (size_t i = 0; i < starts.size(); ++i) {
        VxRecordElementParam record(prefix + QString::number(i).rightJustified(7, QLatin1Char('0')),
                                    QDateTime(), QDateTime(), 0, 0);
        const int kind = random.bounded(10);
        record.recordType = kind < 3 ? 1 : kind < 8 ? 2 : 5;
        record.recordSubType = kind < 3 ? kind : 0;
        record.startSecs = starts[i];
        record.stopSecs = starts[i] + 1 + random.bounded(600u);
        records.push_back(std::move(record));
    }
    return records;
}

enum class Day { InOrder, RandomStarts };

// The recordings of a channel for the manager's search, made up on the worker thread.
class DayOfRecordings : public RecordSource
{
public:
    DayOfRecordings(int perChannel, bool named, Day day = Day::InOrder)
        : perChannel(perChannel)
        , named(named)
        , day(day)
    {
    }
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &, __enumVxRecordMode) override
    {
        if (day == Day::RandomStarts)
            return randomDayOfRecordings(channel.channelNo, perChannel);
        return dayOfRecordings(channel.channelNo, perChannel, named);
    }

private:
    int perChannel;
    bool named;
    Day day;
};

inline std::vector<__tagVxChannelParam> fourChannels()
{
    std::vector<__tagVxChannelParam> channels;
    for (int c = 0; c < 4; ++c) {
        __tagVxChannelParam channel;
        channel.key = keyOf(c);
        channel.name = QStringLiteral("Camera %1").arg(c + 1);
        channel.deviceName = QStringLiteral("nvr1");
        channel.channelNo = c;
        channels.push_back(channel);
    }
    return channels;
}

// A play view with four channels in its four windows, their recordings found by a search
// through the manager, and the timeline under it at 1920 x 132 pixels; with the six colours
// of a skin's style sheet, or none as a host without a skin leaves them.
struct TimelineScene
{
    PlayView view;
    NvrTimeline timeline;
    std::vector<__tagVxChannelParam> channels = fourChannels();
    int perChannel;
    Day day;
    bool skin;

    TimelineScene(int perChannel, bool named = false, Day day = Day::InOrder, bool skin = true)
        : perChannel(perChannel)
        , day(day)
        , skin(skin)
    {
        std::vector<__tagVxChannelParam *> pointers;
        for (__tagVxChannelParam &channel : channels)
            pointers.push_back(&channel);
        for (int c = 0; c < 4; ++c)
            PlayGrid::of(&view)->openChannel(c, channels[size_t(c)].key, channels[size_t(c)].name);

        SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
        mgr->setRecordSource(std::make_shared<DayOfRecordings>(perChannel, named, day));
        mgr->setChannelPtrVector(&pointers);
        if (skin) {
            timeline.setStyleSheet(QStringLiteral("NvrTimeline {"
                                                  " qproperty-bkColor: #12171d;"
                                                  " qproperty-tickMaskColor: #8a9bb0;"
                                                  " qproperty-headerBkColor: #2b3440;"
                                                  " qproperty-headerTextColor: #e0e6ee;"
                                                  " qproperty-pointedTimeColor: #ffd24a;"
                                                  " qproperty-dataGrooveBkColor: #1b222b; }"));
        }
        timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        timeline.setWndCount(4);
        timeline.resize(1920, 132);
        const QDateTime day0 = benchDay();
        mgr->searchNvrRecord(&day0, VxRecordAll);
        mgr->waitForSearch(600000);
    }
    ~TimelineScene() { timeline.unInit(nullptr); }

    void setZoomLevel(int level)
    {
        while (timeline.zoomLevel() < level)
            QMetaObject::invokeMethod(&timeline, "onZoomInBtnClicked");
        while (timeline.zoomLevel() > level)
            QMetaObject::invokeMethod(&timeline, "onZoomOutBtnClicked");
    }
};

} // namespace bench
