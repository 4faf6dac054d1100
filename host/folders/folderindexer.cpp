#include "folderindexer.h"

#include "foldersource.h"

#include <QThread>

FolderIndexer::FolderIndexer(std::shared_ptr<FolderSource> source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

FolderIndexer::~FolderIndexer()
{
    if (m_thread)
        m_thread->wait();
}

void FolderIndexer::start()
{
    if (m_thread)
        return;
    std::shared_ptr<FolderSource> source = m_source;
    m_thread = QThread::create([this, source] {
        source->index([this](int done, int total) {
            QMetaObject::invokeMethod(this, "progressChanged", Qt::QueuedConnection, Q_ARG(int, done),
                                      Q_ARG(int, total));
        });
    });
    m_thread->setParent(this);
    connect(m_thread, SIGNAL(finished()), this, SIGNAL(finished()));
    m_thread->start();
}

void FolderIndexer::cancel()
{
    m_source->cancel();
}

bool FolderIndexer::isRunning() const
{
    return m_thread && m_thread->isRunning();
}
