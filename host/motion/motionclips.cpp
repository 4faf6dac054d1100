#include "motionclips.h"

#include "foldersource.h"
#include "onvifsource.h"

namespace {

// The detector compares from its fourth sample on.
const qint64 kReplayLeadMs = 1000;

} // namespace

bool MotionClips::searchable(const RecordSource *source)
{
    return dynamic_cast<const FolderSource *>(source) != nullptr || dynamic_cast<const OnvifSource *>(source) != nullptr;
}

QVector<MotionSearch::Clip> MotionClips::of(RecordSource *source, const QByteArray &channelKey,
                                            const QDateTime &from, const QDateTime &to)
{
    QVector<MotionSearch::Clip> clips;
    if (!from.isValid() || !to.isValid())
        return clips;
    if (auto *nvrs = dynamic_cast<OnvifSource *>(source)) {
        for (const PlayItem &replay : nvrs->replaysBetween(channelKey, from, to, kReplayLeadMs))
            clips.append({replay.uri, replay.start, replay});
        return clips;
    }
    const auto *folders = dynamic_cast<const FolderSource *>(source);
    if (!folders)
        return clips;
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    for (const FolderSource::ClipSpan &span : folders->clipsOf(channelKey)) {
        if (span.stopMs > fromMs && span.startMs < toMs)
            clips.append({span.path, QDateTime::fromMSecsSinceEpoch(span.startMs), PlayItem()});
    }
    return clips;
}
