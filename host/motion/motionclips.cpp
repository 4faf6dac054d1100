#include "motionclips.h"

#include "foldersource.h"

bool MotionClips::searchable(const RecordSource *source)
{
    return dynamic_cast<const FolderSource *>(source) != nullptr;
}

QVector<MotionSearch::Clip> MotionClips::of(const RecordSource *source, const QByteArray &channelKey,
                                            const QDateTime &from, const QDateTime &to)
{
    QVector<MotionSearch::Clip> clips;
    const auto *folders = dynamic_cast<const FolderSource *>(source);
    if (!folders || !from.isValid() || !to.isValid())
        return clips;
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    for (const FolderSource::ClipSpan &span : folders->clipsOf(channelKey)) {
        if (span.stopMs > fromMs && span.startMs < toMs)
            clips.append({span.path, QDateTime::fromMSecsSinceEpoch(span.startMs)});
    }
    return clips;
}
