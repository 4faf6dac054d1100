#include "folderwatcher.h"

#include "folderindexer.h"
#include "folderslog.h"
#include "foldersource.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

namespace {

const int kQuietMs = 300;
// A little after the settle time, so that the clip is past it when it is read.
const int kSettleMarginMs = 100;

} // namespace

FolderWatcher::FolderWatcher(std::shared_ptr<FolderSource> source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_watcher(new QFileSystemWatcher(this))
    , m_quiet(new QTimer(this))
    , m_settled(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(kQuietMs);
    m_settled->setSingleShot(true);
    connect(m_watcher, SIGNAL(directoryChanged(QString)), this, SLOT(onFolderChanged()));
    connect(m_quiet, SIGNAL(timeout()), this, SLOT(readAgain()));
    connect(m_settled, SIGNAL(timeout()), this, SLOT(readAgain()));
}

FolderWatcher::~FolderWatcher()
{
    if (m_indexer) {
        m_indexer->cancel();
        delete m_indexer;
    }
}

void FolderWatcher::start()
{
    m_source->setLeaveOutUnsettled(true);
    watchFolders();
    scheduleSettled();
}

void FolderWatcher::onFolderChanged()
{
    if (m_indexer)
        m_changedWhileReading = true;
    else
        m_quiet->start();
}

void FolderWatcher::readAgain()
{
    if (m_indexer) {
        m_changedWhileReading = true;
        return;
    }
    m_settled->stop();
    m_indexer = new FolderIndexer(m_source, this);
    connect(m_indexer, SIGNAL(finished()), this, SLOT(onRead()));
    m_indexer->start();
}

void FolderWatcher::onRead()
{
    m_indexer->deleteLater();
    m_indexer = nullptr;
    watchFolders();
    emit recordingsChanged();
    if (m_changedWhileReading) {
        m_changedWhileReading = false;
        m_quiet->start();
    } else {
        scheduleSettled();
    }
}

void FolderWatcher::watchFolders()
{
    const QStringList wanted = m_source->watchedFolders();
    const QStringList watched = m_watcher->directories();
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());
    const QSet<QString> watchedSet(watched.begin(), watched.end());
    QStringList gone, added;
    for (const QString &folder : watched)
        if (!wantedSet.contains(folder))
            gone.append(folder);
    for (const QString &folder : wanted)
        if (!watchedSet.contains(folder))
            added.append(folder);
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    if (added.isEmpty())
        return;
    const QStringList failed = m_watcher->addPaths(added);
    if (!failed.isEmpty())
        qCWarning(lcFolders, "New clips in %d folders (%s first) are seen only at the next start: "
                             "the system watches no more folders",
                  int(failed.size()), qPrintable(failed.first()));
}

void FolderWatcher::scheduleSettled()
{
    const qint64 settles = m_source->nextSettleMs();
    if (settles < 0)
        return;
    const qint64 wait = settles - QDateTime::currentMSecsSinceEpoch() + kSettleMarginMs;
    m_settled->start(int(qBound(qint64(0), wait, qint64(60000))));
}
