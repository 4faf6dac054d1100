#include "snapshottaker.h"

#include <QThread>

#include <algorithm>

SnapshotTaker::SnapshotTaker(QObject *parent)
    : QObject(parent)
{
}

SnapshotTaker::~SnapshotTaker()
{
    for (QThread *thread : m_threads) {
        thread->wait();
        delete thread;
    }
}

void SnapshotTaker::take(const Snapshot::Request &request)
{
    QThread *thread = QThread::create([this, request] {
        QString error;
        const QString path = Snapshot::save(request, &error);
        // Queued: the signal reaches the GUI thread after this thread is done with it.
        if (path.isEmpty())
            QMetaObject::invokeMethod(this, "failed", Qt::QueuedConnection, Q_ARG(QString, error));
        else
            QMetaObject::invokeMethod(this, "saved", Qt::QueuedConnection, Q_ARG(QString, path));
    });
    run(thread);
}

void SnapshotTaker::takeAll(const std::vector<Snapshot::Request> &requests)
{
    QThread *thread = QThread::create([this, requests] {
        QStringList paths;
        QStringList failures;
        for (const Snapshot::Request &request : requests) {
            QString error;
            const QString path = Snapshot::save(request, &error);
            if (path.isEmpty())
                failures << QStringLiteral("%1: %2").arg(request.camera, error);
            else
                paths << path;
        }
        QMetaObject::invokeMethod(this, "batchDone", Qt::QueuedConnection, Q_ARG(QStringList, paths),
                                  Q_ARG(QStringList, failures));
    });
    run(thread);
}

void SnapshotTaker::run(QThread *thread)
{
    m_threads.push_back(thread);
    connect(thread, SIGNAL(finished()), this, SLOT(onThreadFinished()));
    thread->start();
}

void SnapshotTaker::onThreadFinished()
{
    auto *thread = qobject_cast<QThread *>(sender());
    const auto found = std::find(m_threads.begin(), m_threads.end(), thread);
    if (found == m_threads.end())
        return;
    m_threads.erase(found);
    thread->deleteLater();
}
