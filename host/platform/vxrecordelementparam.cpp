#include "vxrecordelementparam.h"

#include <limits>

namespace {

// Seconds since 1970 as the unsigned 32-bit value the timeline compares; times outside
// that range are clamped to its ends rather than wrapped.
quint32 toSecs(const QDateTime &time)
{
    if (!time.isValid())
        return 0;
    const qint64 secs = time.toSecsSinceEpoch();
    if (secs < 0)
        return 0;
    if (secs > qint64(std::numeric_limits<quint32>::max()))
        return std::numeric_limits<quint32>::max();
    return quint32(secs);
}

} // namespace

VxRecordElementParam::VxRecordElementParam() = default;

VxRecordElementParam::VxRecordElementParam(const QString &name, const QDateTime &start,
                                           const QDateTime &stop, int recordType,
                                           int recordSubType)
    : m_recordName(name)
    , recordType(recordType)
    , recordSubType(recordSubType)
    , startSecs(toSecs(start))
    , stopSecs(toSecs(stop))
{
}

QDateTime VxRecordElementParam::startTime() const
{
    return QDateTime::fromSecsSinceEpoch(startSecs);
}

QDateTime VxRecordElementParam::stopTime() const
{
    return QDateTime::fromSecsSinceEpoch(stopSecs);
}
