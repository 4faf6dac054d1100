#pragma once

#include <QDateTime>
#include <QString>

// Sets the creation and modification times of an MP4 file's movie, tracks and media
// headers, which mp4mux takes from the clock while it writes. Walks the file's boxes only as
// far as their stated sizes fit in the file. Headers of 32-bit times keep theirs past 2040.
class Mp4Dates
{
public:
    // The file open for reading and writing at fd; false, with why, where its boxes do not
    // hold a movie header.
    static bool stamp(int fd, const QDateTime &time, QString *error);
};
