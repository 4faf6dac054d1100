#include "recordsource.h"

RecordSource::~RecordSource() = default;

bool RecordSource::recordingsOfAll(const std::vector<__tagVxChannelParam> &channels, const QDateTime &dayStart,
                                   __enumVxRecordMode mode, const std::function<bool()> &interrupted,
                                   std::vector<std::vector<VxRecordElementParam>> *found)
{
    found->clear();
    found->reserve(channels.size());
    for (const __tagVxChannelParam &channel : channels) {
        if (interrupted())
            return false;
        found->push_back(recordings(channel, dayStart, mode));
    }
    return true;
}

PlayItem RecordSource::playItem(const QByteArray &, const QDateTime &)
{
    return PlayItem();
}

PlayItem RecordSource::previousPlayItem(const QByteArray &channelKey, const QDateTime &time)
{
    const PlayItem item = playItem(channelKey, time);
    return !item.isNull() && item.start <= time ? item : PlayItem();
}

QStringList RecordSource::mediaFiles(const VxRecordElementParam &, __tagVxChannelParam *)
{
    return QStringList();
}

PlayItem RecordSource::exportItem(const VxRecordElementParam &, __tagVxChannelParam *)
{
    return PlayItem();
}

std::vector<RecordSource::Clip> RecordSource::clipsBetween(const QByteArray &, const QDateTime &, const QDateTime &)
{
    return std::vector<Clip>();
}

bool RecordSource::hasRecordingsOn(const QByteArray &, const QDate &)
{
    return false;
}

bool RecordSource::modeAccepts(__enumVxRecordMode mode, int recordType)
{
    switch (mode) {
    case VxRecordNormal:
        return recordType == 2 || recordType == 5;
    case VxRecordAlarm:
        return recordType == 1;
    case VxRecordAll:
        return true;
    }
    return false;
}
