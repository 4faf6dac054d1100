#pragma once

#include "snapshot.h"

#include <QObject>
#include <QStringList>

#include <vector>

class QThread;

// Saves snapshots on threads of their own, so that decoding the frame again never holds up
// the GUI thread; the outcome comes back as a signal on the GUI thread.
class SnapshotTaker : public QObject
{
    Q_OBJECT

public:
    explicit SnapshotTaker(QObject *parent = nullptr);
    // Waits for the snapshots under way.
    ~SnapshotTaker() override;

    void take(const Snapshot::Request &request);
    // Saves the requests in turn on one thread; batchDone then carries the paths written and,
    // for each of the others, its camera and why.
    void takeAll(const std::vector<Snapshot::Request> &requests);
    bool isBusy() const { return !m_threads.empty(); }

signals:
    void saved(const QString &path);
    void failed(const QString &message);
    void batchDone(const QStringList &paths, const QStringList &failures);

private slots:
    void onThreadFinished();

private:
    void run(QThread *thread);

    std::vector<QThread *> m_threads;
};
