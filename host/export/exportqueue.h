#pragma once

#include "clipexporter.h"
#include "exportworker.h"

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The export jobs of the window, one after another on a thread of the queue's own: a row per
// job, with a child row per file it writes, each with its progress and state. A job's end
// gives its summary (files, size, folder). A failed or cancelled file of an ended job can be
// written again into the job's folder, as a new file beside what is there. The thread that
// owns the queue only ever takes the worker's news, never waits for it.
class ExportQueue : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Runs on the queue's thread once a job's files are written, also after a cancel or a
    // retry, with every file's result so far: the job's manifest, say. What went wrong, or empty.
    using Finish = std::function<QStringList(const QString &folder, const std::vector<ClipExporter::Result> &results)>;

    struct Job
    {
        QString name;
        QString folder;
        std::vector<ExportWorker::Job> files;
        Finish finish;
    };

    enum State { Waiting, Running, Done, Failed, Cancelled };
    enum Column { NameColumn, ProgressColumn, StatusColumn, OpenColumn, ColumnCount };
    enum Role { StateRole = Qt::UserRole + 1, ProgressRole };

    explicit ExportQueue(QObject *parent = nullptr);
    // Cancels what runs and waits for it.
    ~ExportQueue() override;

    // Adds the job after the others; its row.
    int enqueue(Job job);
    // A running job stops with the file being written removed; a waiting one writes nothing.
    // Either ends, in turn, as a job does: its finish runs.
    void cancel(int row);
    // Writes a failed or cancelled file of an ended job again; false where there is none.
    bool retry(const QModelIndex &file);
    bool canRetry(const QModelIndex &file) const;
    bool canCancel(int row) const;

    State state(int row) const;
    QString folder(int row) const;
    // "3 files, 412 MB, in FOLDER" of an ended job; empty before.
    QString summary(int row) const;
    // Where a file was written, or empty.
    QString filePath(int row, int file) const;
    // Nothing waits or runs.
    bool isIdle() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void jobEnded(int row);

private slots:
    void takeNews();

private:
    struct File
    {
        QString label;
        State state = Waiting;
        int percent = 0;
        ClipExporter::Result result;
        qint64 bytes = 0;
    };
    struct Entry
    {
        Job job;
        std::vector<File> files;
        State state = Waiting;
        QStringList problems;
    };
    // What the worker is given: the files of a job to write, with the job's results so far.
    struct Task
    {
        int job = -1;
        QString folder;
        std::vector<std::pair<int, ExportWorker::Job>> files;
        std::vector<ClipExporter::Result> results;
        Finish finish;
        bool cancelled = false; // before it started: its files are not written, its end runs
    };
    // What the worker tells: a file's progress or end, or the task's end.
    struct News
    {
        enum Kind { Progress, FileEnded, TaskEnded } kind = Progress;
        int job = -1;
        int file = -1;
        int percent = 0;
        ClipExporter::Result result;
        qint64 bytes = 0;
        QStringList problems;
    };

    void run();
    void runTask(Task &task);
    void post(News news);
    void submit(Task task);
    void fileChanged(int row, int file);
    int jobPercent(int row) const;
    QString stateText(const File &file) const;
    QString stateText(const Entry &entry, int row) const;

    std::vector<Entry> m_entries;

    std::mutex m_mutex; // guards what follows up to the thread
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<News> m_news;
    int m_running = -1;
    bool m_stop = false;
    std::atomic<int> m_cancel{-1}; // the running job's row once it is cancelled
    std::thread m_thread;
};
