#pragma once

#include <QHash>
#include <QString>

// The recordings table of a Frigate recorder's SQLite database, read-only: for each clip its
// camera and its start and end. Clips are known by the end of their path, day/hour/camera/
// file, which is the same whether the database was written inside a container or not; no
// path from the database is ever opened.
class FrigateDatabase
{
public:
    struct Row
    {
        QString camera;
        qint64 startMs = 0;
        qint64 endMs = 0;
    };

    // The tail "YYYY-MM-DD/HH/camera/MM.SS.mp4" of a clip's path, or empty.
    static QString clipKey(const QString &path);

    // Longer than a recorder's years of clips take to read.
    static const int DefaultDeadlineMs = 30000;

    // False, with why, for a database that cannot be opened, is locked or corrupt, has no
    // recordings table of the known columns (a view or virtual table does not count), holds
    // too many rows or takes longer than deadlineMs to read.
    static bool read(const QString &path, QHash<QString, Row> *rows, QString *error,
                     int deadlineMs = DefaultDeadlineMs);
};
