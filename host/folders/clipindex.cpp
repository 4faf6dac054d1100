#include "clipindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <vector>

namespace {

const QByteArray kHeader = "zel-clip-index 1";
// An index of a few hundred thousand clips stays well below this; a larger file is not ours.
const qint64 kMaxFileSize = 256LL * 1024 * 1024;
const int kMaxLine = 8192;

} // namespace

QString ClipIndex::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/clip-index.txt");
}

ClipIndex::ClipIndex(const QString &path)
    : m_path(path)
{
}

void ClipIndex::load()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return;
    if (file.readLine(kMaxLine).trimmed() != kHeader)
        return;
    // Each line: duration, size, modification time (ms since 1970), then the path.
    while (!file.atEnd()) {
        QByteArray line = file.readLine(kMaxLine);
        if (!line.endsWith('\n'))
            break;
        line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            continue;
        bool okDuration = false, okSize = false, okTime = false;
        Entry entry;
        entry.durationMs = fields[0].toLongLong(&okDuration);
        entry.size = fields[1].toLongLong(&okSize);
        entry.mtimeMs = fields[2].toLongLong(&okTime);
        const QString path = QString::fromUtf8(fields[3]);
        if (okDuration && okSize && okTime && !path.isEmpty() && entry.durationMs >= -1)
            m_entries.insert(path, entry);
    }
}

bool ClipIndex::save(QString *error)
{
    // Taken under the lock and written after it: threads that store meanwhile do not wait
    // for the disk.
    struct Line
    {
        QString path;
        Entry entry;
    };
    std::vector<Line> lines;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lines.reserve(size_t(m_entries.size()));
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            lines.push_back({it.key(), it.value()});
    }
    std::lock_guard<std::mutex> saving(m_saveMutex);
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        if (error)
            *error = QStringLiteral("%1: the folder cannot be created").arg(m_path);
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return false;
    }
    QByteArray text = kHeader + '\n';
    for (const Line &line : lines) {
        if (!line.entry.used && !QFileInfo::exists(line.path))
            continue;
        const QByteArray path = line.path.toUtf8();
        if (path.contains('\n') || path.contains('\t'))
            continue;
        text += QByteArray::number(line.entry.durationMs) + '\t' + QByteArray::number(line.entry.size) + '\t'
            + QByteArray::number(line.entry.mtimeMs) + '\t' + path + '\n';
    }
    if (file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

bool ClipIndex::lookup(const Key &key, qint64 *durationMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key.path);
    if (it == m_entries.end() || it->size != key.size || it->mtimeMs != key.mtimeMs)
        return false;
    it->used = true;
    *durationMs = it->durationMs;
    return true;
}

void ClipIndex::store(const Key &key, qint64 durationMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &entry = m_entries[key.path];
    entry.size = key.size;
    entry.mtimeMs = key.mtimeMs;
    entry.durationMs = durationMs;
    entry.used = true;
}
