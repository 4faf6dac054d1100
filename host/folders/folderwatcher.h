#pragma once

#include <QObject>

#include <memory>

class FolderIndexer;
class FolderSource;
class QFileSystemWatcher;
class QTimer;

// Keeps a FolderSource in step with recorders that are still writing: a change in any of
// its folders reads them again (on the indexer's thread, unchanged clips from the clip
// index), and so does the moment a clip left out as still being written has settled.
// Lives on the GUI thread.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatcher(std::shared_ptr<FolderSource> source, QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches the folders the source read last.
    void start();
    bool isReading() const { return m_indexer != nullptr; }

signals:
    // The source answers from the folders as they are now.
    void recordingsChanged();

private slots:
    void onFolderChanged();
    void readAgain();
    void onRead();

private:
    void watchFolders();
    void scheduleSettled();

    std::shared_ptr<FolderSource> m_source;
    QFileSystemWatcher *m_watcher;
    QTimer *m_quiet;   // changes come in bursts: read once they pause
    QTimer *m_settled; // the next clip left out as still being written has settled
    FolderIndexer *m_indexer = nullptr;
    bool m_changedWhileReading = false;
};
