#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <mutex>

// What was skipped while reading recordings folders and why: one line per folder and cause,
// however many files share it. Safe to fill from several threads.
class ScanReport
{
public:
    void note(const QString &folder, const QString &cause);
    // "folder: cause" and, for more than one file, how many, in order of folder and cause.
    QStringList lines() const;
    bool isEmpty() const;

private:
    mutable std::mutex m_mutex;
    QMap<QPair<QString, QString>, int> m_counts;
};
