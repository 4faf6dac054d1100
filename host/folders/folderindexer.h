#pragma once

#include <QObject>

#include <memory>

class FolderSource;
class QThread;

// Runs a FolderSource's index() on a thread of its own, so that the GUI thread keeps
// painting, and tells how far it has come.
class FolderIndexer : public QObject
{
    Q_OBJECT

public:
    explicit FolderIndexer(std::shared_ptr<FolderSource> source, QObject *parent = nullptr);
    // Waits for the indexing to end.
    ~FolderIndexer() override;

    void start();
    bool isRunning() const;
    // The indexing keeps what it has read and ends soon; finished() follows.
    void cancel();

signals:
    // Clips whose duration has been read, of how many; queued to the indexer's thread.
    void progressChanged(int done, int total);
    void finished();

private:
    std::shared_ptr<FolderSource> m_source;
    QThread *m_thread = nullptr;
};
