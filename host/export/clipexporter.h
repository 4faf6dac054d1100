#pragma once

#include "playitem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Writes clip files, one after the other, into one new video file without re-encoding: MP4
// for H.264, H.265 and MPEG-4 video from MP4 clips, Matroska for any other codec and for
// Matroska clips. Only the video is kept. The clips' codec and length come from their
// headers (ClipHeader). The file is written under a hidden name beside its final one,
// through the descriptor that created it, and gets its name only when it is whole, still the
// file written and of the length its clips state; a cancel or a failure removes it. An
// existing file is never replaced: the next free name "base (2)" and so on is taken. Where the
// recorded times are known, the file's creation time is its first frame's and a subtitle
// track tells the recorded time and camera once a second. Blocks: for worker threads.
class ClipExporter
{
public:
    struct Result
    {
        bool ok = false;
        bool cancelled = false;
        QString file;  // the finished file
        QString error; // why not
        // Where the recorded times are known: when the file's first frame was recorded and
        // when its last one ends.
        QDateTime firstFrame;
        QDateTime lastFrame;
    };

    // When the clips were recorded: starts holds each clip's first frame, or an invalid time
    // for a clip that follows the one before without a gap. Empty where nobody knows.
    struct Recorded
    {
        std::vector<QDateTime> starts;
        QString camera;
        // A time range to cut the clips to, which needs the starts: the file begins at the
        // key frame at or before in and ends with the frame that covers out. Clips wholly
        // outside it are left out. Invalid: the clips whole.
        QDateTime in;
        QDateTime out;
    };

    // progress(done ms of the video written) is called now and then; false cancels.
    static Result write(const QStringList &clips, const QString &folder, const QString &baseName,
                        const std::function<bool(qint64)> &progress = std::function<bool(qint64)>(),
                        const Recorded &recorded = Recorded());

    // Replays a recorder's recording from item.start to item.stop as fast as the recorder
    // sends it ("Rate-Control: no") into a Matroska file, with the same naming, part file,
    // cancel and times as write(); its times are the first frame's on the recorder's clock.
    static Result writeReplay(const PlayItem &item, const QString &folder, const QString &baseName,
                              const std::function<bool(qint64)> &progress = std::function<bool(qint64)>(),
                              const QString &camera = QString());

    // Encodes a generated picture (item.kind Generated) from item.start to item.stop into an
    // MP4 file (H.264), with the same naming, part file, cancel and times as write().
    static Result writeGenerated(const PlayItem &item, const QString &folder, const QString &baseName,
                                 const std::function<bool(qint64)> &progress = std::function<bool(qint64)>(),
                                 const QString &camera = QString());

    // The extension for the video of clip: "mp4" or "mkv"; empty, with why, where the clip
    // holds no readable video.
    static QString containerFor(const QString &clip, QString *error);
};
