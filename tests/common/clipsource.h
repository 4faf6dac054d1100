#pragma once

#include "recordsource.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#include <map>
#include <mutex>

// Recordings made of clip files: each added clip is a normal recording of its channel and
// plays its file.
class ClipSource : public RecordSource
{
public:
    void add(const QByteArray &key, const QString &path, const QDateTime &start,
             const QDateTime &stop)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto &clips = m_clips[key];
        clips.push_back({path, start, stop});
        std::sort(clips.begin(), clips.end(),
                  [](const Clip &a, const Clip &b) { return a.start < b.start; });
    }

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<VxRecordElementParam> result;
        for (const Clip &clip : m_clips[channel.key]) {
            if (clip.start.date() == dayStart.date())
                result.emplace_back(QFileInfo(clip.path).baseName(), clip.start, clip.stop, 2, 0);
        }
        return result;
    }

    PlayItem playItem(const QByteArray &key, const QDateTime &time) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PlayItem item;
        for (const Clip &clip : m_clips[key]) {
            if (clip.stop > time && clip.start.date() == time.date()) {
                item.kind = PlayItem::Uri;
                item.uri = QUrl::fromLocalFile(clip.path).toString();
                item.start = clip.start;
                item.stop = clip.stop;
                break;
            }
        }
        return item;
    }

    PlayItem previousPlayItem(const QByteArray &key, const QDateTime &time) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PlayItem item;
        for (const Clip &clip : m_clips[key]) {
            if (clip.start <= time && clip.start.date() == time.date()
                && (item.isNull() || clip.stop > time || clip.stop > item.stop)) {
                item.kind = PlayItem::Uri;
                item.uri = QUrl::fromLocalFile(clip.path).toString();
                item.start = clip.start;
                item.stop = clip.stop;
                if (clip.stop > time)
                    break;
            }
        }
        return item;
    }

private:
    struct Clip
    {
        QString path;
        QDateTime start;
        QDateTime stop;
    };

    std::mutex m_mutex;
    std::map<QByteArray, std::vector<Clip>> m_clips;
};
