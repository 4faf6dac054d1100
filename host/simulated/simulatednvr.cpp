#include "simulatednvr.h"

#include "searchday.h"

#include <QDateTime>

#include <algorithm>
#include <random>

namespace {

const int kTypeAlarm = 1;
const int kTypeNormal = 2;
const int kTypeManual = 5;

// FNV-1a, so the seed does not depend on the toolkit's hash of the day.
quint32 keyHash(const QByteArray &key)
{
    quint32 h = 2166136261u;
    for (char c : key)
        h = (h ^ quint8(c)) * 16777619u;
    return h;
}

QString recordName(const __tagVxChannelParam &channel, const QDateTime &start)
{
    return QStringLiteral("ch%1_%2")
        .arg(channel.channelNo, 2, 10, QLatin1Char('0'))
        .arg(start.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

} // namespace

SimulatedNvr::SimulatedNvr(Media media, Clock clock)
    : m_media(media)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

std::vector<VxRecordElementParam> SimulatedNvr::recordings(const __tagVxChannelParam &channel,
                                                           const QDateTime &dayStart,
                                                           __enumVxRecordMode mode)
{
    // Seeded by channel and date only, so a repeated search sees the same day.
    std::seed_seq seed{keyHash(channel.key), uint(dayStart.date().toJulianDay())};
    std::mt19937 rng(seed);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    const int daySecs = qMax(600, int(dayStart.secsTo(SearchDay::nextDayStart(dayStart))));
    std::vector<VxRecordElementParam> all;

    // Continuous recording in files of about 30 minutes, with a few gaps.
    for (int t = uniform(0, 900); t < daySecs;) {
        const int length = std::min(uniform(25 * 60, 32 * 60), daySecs - t);
        const QDateTime start = dayStart.addSecs(t);
        const int type = uniform(0, 19) == 0 ? kTypeManual : kTypeNormal;
        all.emplace_back(recordName(channel, start), start, start.addSecs(length), type, 0);
        t += length;
        if (uniform(0, 5) == 0)
            t += uniform(10 * 60, 90 * 60);
    }

    // Short alarm clips scattered over the day.
    const int alarms = uniform(6, 18);
    for (int i = 0; i < alarms; ++i) {
        const int t = uniform(0, daySecs - 600);
        const QDateTime start = dayStart.addSecs(t);
        all.emplace_back(recordName(channel, start), start, start.addSecs(uniform(30, 300)),
                         kTypeAlarm, uniform(1, 2));
    }

    // The whole day is made first, so that a day looks the same before and after now.
    const qint64 now = m_clock().toSecsSinceEpoch();
    std::vector<VxRecordElementParam> result;
    for (const VxRecordElementParam &record : all) {
        if (!modeAccepts(mode, record.recordType) || record.startSecs >= now)
            continue;
        result.push_back(record);
        if (record.stopSecs > now)
            result.back().stopSecs = quint32(now); // still recording: it ends now for now
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const VxRecordElementParam &a, const VxRecordElementParam &b) {
                         return a.startSecs < b.startSecs;
                     });
    return result;
}

PlayItem SimulatedNvr::playItem(const QByteArray &channelKey, const QDateTime &time)
{
    PlayItem item;
    if (m_media == RecordingsOnly || !time.isValid() || channelKey.isEmpty())
        return item;
    __tagVxChannelParam channel{channelKey, QString(), QString(), 0};
    const std::vector<VxRecordElementParam> day =
        recordings(channel, time.date().startOfDay(), VxRecordAll);
    const qint64 at = time.toSecsSinceEpoch();

    // The covered stretch that holds time, or the first one after it: recordings in start
    // order that touch or overlap make one stretch.
    qint64 start = -1;
    qint64 stop = -1;
    for (const VxRecordElementParam &record : day) {
        if (record.stopSecs <= record.startSecs)
            continue;
        if (start >= 0 && record.startSecs <= stop) {
            stop = std::max<qint64>(stop, record.stopSecs);
            continue;
        }
        if (start >= 0 && stop > at)
            break;
        start = record.startSecs;
        stop = record.stopSecs;
    }
    if (start < 0 || stop <= at)
        return item;
    item.kind = PlayItem::Generated;
    item.pattern = int(keyHash(channelKey) % 8);
    item.start = QDateTime::fromSecsSinceEpoch(start);
    item.stop = QDateTime::fromSecsSinceEpoch(stop);
    return item;
}

PlayItem SimulatedNvr::exportItem(const VxRecordElementParam &record, __tagVxChannelParam *channel)
{
    PlayItem item;
    if (m_media == RecordingsOnly || !channel || channel->key.isEmpty() || record.stopSecs <= record.startSecs)
        return item;
    // Only a recording the channel has that day.
    const std::vector<VxRecordElementParam> day =
        recordings(*channel, record.startTime().date().startOfDay(), VxRecordAll);
    const bool known = std::any_of(day.begin(), day.end(), [&record](const VxRecordElementParam &own) {
        return own.startSecs == record.startSecs && own.stopSecs == record.stopSecs;
    });
    if (!known)
        return item;
    item.kind = PlayItem::Generated;
    item.pattern = int(keyHash(channel->key) % 8);
    item.start = record.startTime();
    item.stop = record.stopTime();
    return item;
}
