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
