#pragma once

#include <QDateTime>
#include <QString>

// A small recordings folder to serve when the user has none: two cameras with a few clips of
// a moving test picture each, ending at the given time, in the motion layout
// (<root>/<camera>/<YYYY-MM-DD>/<HH-MM-SS>.mp4, local time).
class DemoRecordings
{
public:
    // Replaces what root holds with new clips; false, with why, on failure. root is a folder
    // of the program's own.
    static bool make(const QString &root, const QDateTime &end, QString *error);

    static const int kClipSeconds = 60;
    static const int kClipsPerCamera = 6;

private:
    static bool encode(const QString &path, int pattern, QString *error);
};
