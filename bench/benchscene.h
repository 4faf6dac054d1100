#pragma once

#include "nvrtimeline.h"
#include "playview.h"
#include "recordmgr.h"
#include "recordsource.h"

#include <QDateTime>
#include <QRandomGenerator>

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

// The recordings of a channel for the manager's search, made up on the worker thread.
class DayOfRecordings : public RecordSource
{
public:
    DayOfRecordings(int perChannel, bool named)
        : perChannel(perChannel)
        , named(named)
    {
    }
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &, __enumVxRecordMode) override
    {
        return dayOfRecordings(channel.channelNo, perChannel, named);
    }

private:
    int perChannel;
    bool named;
};

// A play view with four channels in its four windows, their recordings found by a search
// through the manager, and the timeline under it at 1920 x 132 pixels.
struct TimelineScene
{
    PlayView view;
    NvrTimeline timeline;
    std::vector<__tagVxChannelParam> channels;
    int perChannel;

    TimelineScene(int perChannel, bool named = false)
        : perChannel(perChannel)
    {
        for (int c = 0; c < 4; ++c) {
            __tagVxChannelParam channel;
            channel.key = keyOf(c);
            channel.name = QStringLiteral("Camera %1").arg(c + 1);
            channel.deviceName = QStringLiteral("nvr1");
            channel.channelNo = c;
            channels.push_back(channel);
        }
        std::vector<__tagVxChannelParam *> pointers;
        for (__tagVxChannelParam &channel : channels)
            pointers.push_back(&channel);
        for (int c = 0; c < 4; ++c)
            view.openChannel(c, channels[size_t(c)].key, channels[size_t(c)].name);

        RecordMgr *mgr = zelRecordMgr(&view);
        mgr->setRecordSource(std::make_shared<DayOfRecordings>(perChannel, named));
        mgr->setChannelPtrVector(&pointers);
        timeline.setStyleSheet(QStringLiteral("NvrTimeline {"
                                              " qproperty-tickMaskColor: #8a9bb0;"
                                              " qproperty-headerBkColor: #2b3440;"
                                              " qproperty-headerTextColor: #e0e6ee;"
                                              " qproperty-pointedTimeColor: #ffd24a;"
                                              " qproperty-dataGrooveBkColor: #1b222b; }"));
        timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        timeline.setWndCount(4);
        timeline.resize(1920, 132);
        const QDateTime day = benchDay();
        mgr->searchNvrRecord(&day, VxRecordAll);
        mgr->waitForSearch();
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
