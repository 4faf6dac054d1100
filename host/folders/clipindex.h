#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// What is known of clip files from earlier starts: their durations, keyed by path, size and
// modification time, so that a file that has not changed is not opened again. Kept as a
// text file in the user's cache folder. Safe to use from several threads at once.
class ClipIndex
{
public:
    struct Key
    {
        QString path;
        qint64 size = 0;
        qint64 mtimeMs = 0;
    };

    // The index file in the user's cache folder.
    static QString defaultPath();

    explicit ClipIndex(const QString &path);

    // Reads the file; a missing file is an empty index, a damaged line is dropped.
    void load();
    // Writes what was looked up or stored since load, and what was known of files that
    // still exist, replacing the file at once or not at all. False, with why, on failure.
    bool save(QString *error = nullptr);

    // The duration of an unchanged file; -1 for one known not to play. False if unknown.
    bool lookup(const Key &key, qint64 *durationMs);
    void store(const Key &key, qint64 durationMs);

    QString path() const { return m_path; }

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeMs = 0;
        qint64 durationMs = -1;
        bool used = false;
    };

    QString m_path;
    std::mutex m_mutex;     // the entries
    std::mutex m_saveMutex; // one writer of the file at a time
    QHash<QString, Entry> m_entries;
};
