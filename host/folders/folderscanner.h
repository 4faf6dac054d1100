#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

class ScanReport;

// Finds the clip files of one recordings folder from their names, in one of the layouts
// recorders write:
//   Motion:  <root>/<camera>/<YYYY-MM-DD>/<HH-MM-SS>.<ext>, local time (motion, motionEye);
//   Frigate: <root>/<YYYY-MM-DD>/<HH>/<camera>/<MM>.<SS>.mp4, UTC;
//   Zel:     <root>/<camera>/<YYYY-MM-DD>/<HH-MM-SS><+HHMM>_<type>_<subtype>.<ext>, local
//            time with its offset from UTC, so that it is certain on a summer-time day.
// Nothing is opened but folders.
class FolderScanner
{
public:
    enum Layout { AutoLayout, MotionLayout, FrigateLayout, ZelLayout };

    struct Clip
    {
        QString camera;
        QString path;
        qint64 startMs = 0;     // UTC, ms since 1970
        // Where the local time of the name occurs twice (the night the clocks go back): the
        // later of the two instants, startMs being the earlier; else -1.
        qint64 laterStartMs = -1;
        qint64 durationMs = -1; // -1 until known
        int recordType = 2;
        int recordSubType = 0;
        qint64 size = 0;
        qint64 mtimeMs = 0;
    };

    // "motion", "frigate", "zel" or "auto"; false for another name.
    static bool parseLayout(const QString &name, Layout *layout);
    // Auto: Frigate where the root holds day folders, else the camera layouts, each file
    // by its name.
    static Layout detect(const QString &root);

    // The file name of a clip in the Zel layout, and the day folder it belongs in.
    static QString zelFileName(const QDateTime &start, int recordType, int recordSubType,
                               const QString &extension);
    static QString dayFolderName(const QDateTime &start);

    // The clips below root, in the order of their folders; what is skipped goes to report.
    static std::vector<Clip> scan(const QString &root, Layout layout, ScanReport *report);
    // A camera name that can name a channel: not empty, short, no control characters.
    static bool isCameraName(const QString &name);
};
