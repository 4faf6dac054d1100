#pragma once

#include <QImage>
#include <QtGlobal>

#include <mutex>

// The frame a player's streaming threads hand to the GUI thread: the newest one and its
// time, under one lock. A newer frame replaces one not taken yet; each is taken once.
class FrameHandOver
{
public:
    // Streaming threads: the frame of wall time wallNs (ns since 1970); runningNs is its
    // running time in the pipeline, -1 where it has none.
    void put(QImage image, qint64 wallNs, qint64 runningNs = -1);
    void countDecoded();
    // Drops the frame waiting and forgets the newest time: frames before do not count.
    void clear();

    // The frame waiting, if there is one, with its wall time in ms.
    bool take(QImage *image, qint64 *wallMs);
    bool hasFresh() const;
    // The times of the newest frame since the last clear(), taken or not.
    bool newest(qint64 *wallNs, qint64 *runningNs = nullptr) const;
    quint64 decoded() const;
    quint64 taken() const;

private:
    mutable std::mutex m_mutex;
    QImage m_image;
    bool m_fresh = false;
    qint64 m_wallNs = -1;
    qint64 m_runningNs = -1;
    bool m_haveNewest = false;
    quint64 m_decoded = 0;
    quint64 m_taken = 0;
};
