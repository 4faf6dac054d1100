#pragma once

#include "motionsearch.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

// A motion search for the GUI, on a thread of its own: the regions drawn on a window's frame
// are taken to pixels of the recorded picture there (the first clip that opens tells its
// size; each replay of an NVR its own, once it decodes), and the hits reach the GUI thread as
// they are found. Nothing on the GUI thread waits for the search, except its end when the run
// is destroyed, which comes within a sample pull.
class MotionSearchRun : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QVector<MotionSearch::Clip> clips;
        // Its regions are made from frameRegions.
        MotionSearch::Options options;
        // In 0..1 of the window's frame; empty: the whole picture.
        QVector<QRectF> frameRegions;
        QSize frameSize;
    };

    explicit MotionSearchRun(QObject *parent = nullptr);
    ~MotionSearchRun() override;

    // False while a search runs.
    bool start(const Request &request);
    void cancel();
    // The search's thread has not ended yet.
    bool isRunning() const { return m_thread.joinable(); }

signals:
    // peakPicture: the analysed picture (small, 8-bit luma) where the share was largest.
    void hitFound(qint64 startMs, qint64 endMs, double peak, const QImage &peakPicture);
    void progress(int searched, int total);
    void finished(bool cancelled, const QStringList &skipped);

private slots:
    void deliver();

private:
    void work(const Request &request);
    // Under m_mutex.
    void queueDelivery();

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    int m_total = 0; // GUI thread

    std::mutex m_mutex; // guards the hand-over below
    QVector<MotionDetector::Hit> m_hits;
    int m_searched = 0;
    bool m_done = false;
    bool m_cancelled = false;
    QStringList m_skipped;
    bool m_deliveryQueued = false;
};
