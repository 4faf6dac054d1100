#include "recordsource.h"

RecordSource::~RecordSource() = default;

PlayItem RecordSource::playItem(const QByteArray &, const QDateTime &)
{
    return PlayItem();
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
