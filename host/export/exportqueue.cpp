#include "exportqueue.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Job rows have no parent; a file row's internal id is its job's row plus one.
const quintptr kJobRow = 0;

} // namespace

ExportQueue::ExportQueue(QObject *parent)
    : QAbstractItemModel(parent)
{
}

ExportQueue::~ExportQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_tasks.clear();
        m_cancel = m_running;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int ExportQueue::enqueue(Job job)
{
    const int row = int(m_entries.size());
    Entry entry;
    for (const ExportWorker::Job &file : job.files) {
        File shown;
        shown.label = file.label;
        entry.files.push_back(shown);
    }
    entry.job = std::move(job);
    Task task;
    task.job = row;
    task.folder = entry.job.folder;
    for (size_t i = 0; i < entry.job.files.size(); ++i)
        task.files.emplace_back(int(i), entry.job.files[i]);
    task.results.resize(entry.job.files.size());
    task.finish = entry.job.finish;
    beginInsertRows(QModelIndex(), row, row);
    m_entries.push_back(std::move(entry));
    endInsertRows();
    submit(std::move(task));
    return row;
}

void ExportQueue::submit(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable())
            m_thread = std::thread(&ExportQueue::run, this);
    }
    m_wake.notify_one();
}

bool ExportQueue::canCancel(int row) const
{
    return row >= 0 && row < int(m_entries.size())
        && (m_entries[size_t(row)].state == Waiting || m_entries[size_t(row)].state == Running);
}

void ExportQueue::cancel(int row)
{
    if (!canCancel(row))
        return;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(m_tasks.begin(), m_tasks.end(), [row](const Task &task) { return task.job == row; });
        if (found != m_tasks.end()) {
            // Next after the running one, so that its end is not held up by the others.
            Task task = std::move(*found);
            task.cancelled = true;
            m_tasks.erase(found);
            m_tasks.push_front(std::move(task));
            waiting = true;
        } else if (m_running == row) {
            m_cancel = row;
        }
    }
    if (!waiting)
        return;
    Entry &entry = m_entries[size_t(row)];
    for (size_t i = 0; i < entry.files.size(); ++i) {
        if (entry.files[i].state == Waiting) {
            entry.files[i].state = Cancelled;
            fileChanged(row, int(i));
        }
    }
}

bool ExportQueue::canRetry(const QModelIndex &file) const
{
    if (!file.isValid() || file.internalId() == kJobRow)
        return false;
    const int row = int(file.internalId() - 1);
    const Entry &entry = m_entries[size_t(row)];
    const State fileState = entry.files[size_t(file.row())].state;
    return (entry.state == Done || entry.state == Failed || entry.state == Cancelled)
        && (fileState == Failed || fileState == Cancelled);
}

bool ExportQueue::retry(const QModelIndex &file)
{
    if (!canRetry(file))
        return false;
    const int row = int(file.internalId() - 1);
    const int at = file.row();
    Entry &entry = m_entries[size_t(row)];
    Task task;
    task.job = row;
    task.folder = entry.job.folder;
    task.files.emplace_back(at, entry.job.files[size_t(at)]);
    for (const File &shown : entry.files)
        task.results.push_back(shown.result);
    task.finish = entry.job.finish;
    File &retried = entry.files[size_t(at)];
    retried.state = Waiting;
    retried.percent = 0;
    retried.result = ClipExporter::Result();
    entry.state = Waiting;
    entry.problems.clear();
    fileChanged(row, at);
    submit(std::move(task));
    return true;
}

ExportQueue::State ExportQueue::state(int row) const
{
    return m_entries[size_t(row)].state;
}

QString ExportQueue::folder(int row) const
{
    return m_entries[size_t(row)].job.folder;
}

QString ExportQueue::filePath(int row, int file) const
{
    const File &shown = m_entries[size_t(row)].files[size_t(file)];
    return shown.result.ok ? shown.result.file : QString();
}

QString ExportQueue::summary(int row) const
{
    const Entry &entry = m_entries[size_t(row)];
    if (entry.state == Waiting || entry.state == Running)
        return QString();
    int written = 0;
    qint64 bytes = 0;
    for (const File &file : entry.files) {
        if (file.result.ok) {
            ++written;
            bytes += file.bytes;
        }
    }
    const QString size = QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
    const QString in = QDir::toNativeSeparators(entry.job.folder);
    // Without a plural form: no English translation is shipped to give one.
    if (written == 1)
        return tr("1 file, %1, in %2").arg(size, in);
    return tr("%1 files, %2, in %3").arg(written).arg(size, in);
}

bool ExportQueue::isIdle() const
{
    return std::none_of(m_entries.begin(), m_entries.end(),
                        [](const Entry &entry) { return entry.state == Waiting || entry.state == Running; });
}

QModelIndex ExportQueue::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, kJobRow);
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex ExportQueue::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kJobRow)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, kJobRow);
}

int ExportQueue::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_entries.size());
    if (parent.internalId() != kJobRow || parent.column() != 0)
        return 0;
    return int(m_entries[size_t(parent.row())].files.size());
}

int ExportQueue::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

int ExportQueue::jobPercent(int row) const
{
    const Entry &entry = m_entries[size_t(row)];
    if (entry.files.empty())
        return entry.state == Waiting || entry.state == Running ? 0 : 100;
    int sum = 0;
    for (const File &file : entry.files)
        sum += file.percent;
    return sum / int(entry.files.size());
}

QString ExportQueue::stateText(const File &file) const
{
    switch (file.state) {
    case Waiting:
        return tr("Waiting");
    case Running:
        return tr("Writing");
    case Done:
        return tr("Written: %1").arg(QFileInfo(file.result.file).fileName());
    case Failed:
        return tr("Failed: %1").arg(file.result.error);
    case Cancelled:
        break;
    }
    return tr("Cancelled");
}

QString ExportQueue::stateText(const Entry &entry, int row) const
{
    switch (entry.state) {
    case Waiting:
        return tr("Waiting");
    case Running:
        return tr("Exporting");
    case Done:
    case Failed:
    case Cancelled:
        break;
    }
    QString text = summary(row);
    if (entry.state == Cancelled)
        text = tr("Cancelled: %1").arg(text);
    for (const QString &problem : entry.problems)
        text += QStringLiteral("; ") + problem;
    return text;
}

QVariant ExportQueue::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const bool isJob = index.internalId() == kJobRow;
    const int row = isJob ? index.row() : int(index.internalId() - 1);
    const Entry &entry = m_entries[size_t(row)];
    const File *file = isJob ? nullptr : &entry.files[size_t(index.row())];
    const State state = file ? file->state : entry.state;
    const int percent = file ? file->percent : jobPercent(row);
    if (role == StateRole)
        return int(state);
    if (role == ProgressRole)
        return percent;
    if (role == Qt::ToolTipRole && file && file->result.ok)
        return QDir::toNativeSeparators(file->result.file);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return file ? file->label : entry.job.name;
    case ProgressColumn:
        return tr("%1 %").arg(percent);
    case StatusColumn:
        return file ? stateText(*file) : stateText(entry, row);
    default:
        return QVariant();
    }
}

QVariant ExportQueue::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Export");
    case ProgressColumn:
        return tr("Progress");
    case StatusColumn:
        return tr("State");
    default:
        return QVariant();
    }
}

void ExportQueue::fileChanged(int row, int file)
{
    const QModelIndex job = index(row, 0);
    emit dataChanged(index(file, 0, job), index(file, ColumnCount - 1, job));
    emit dataChanged(job, index(row, ColumnCount - 1));
}

void ExportQueue::takeNews()
{
    std::vector<News> news;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        news.swap(m_news);
    }
    for (const News &told : news) {
        Entry &entry = m_entries[size_t(told.job)];
        if (told.kind == News::TaskEnded) {
            entry.problems = told.problems;
            const auto any = [&entry](State state) {
                return std::any_of(entry.files.begin(), entry.files.end(),
                                   [state](const File &file) { return file.state == state; });
            };
            entry.state = any(Failed) ? Failed : any(Cancelled) ? Cancelled : Done;
            emit dataChanged(index(told.job, 0), index(told.job, ColumnCount - 1));
            emit jobEnded(told.job);
            continue;
        }
        File &file = entry.files[size_t(told.file)];
        entry.state = Running;
        if (told.kind == News::Progress) {
            file.state = Running;
            file.percent = told.percent;
        } else {
            file.result = told.result;
            file.bytes = told.bytes;
            file.state = told.result.ok ? Done : told.result.cancelled ? Cancelled : Failed;
            if (told.result.ok)
                file.percent = 100;
        }
        fileChanged(told.job, told.file);
    }
}

void ExportQueue::post(News news)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        first = m_news.empty();
        m_news.push_back(std::move(news));
    }
    // One call takes everything told until it runs.
    if (first)
        QMetaObject::invokeMethod(this, "takeNews", Qt::QueuedConnection);
}

void ExportQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_stop)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_running = task.job;
        }
        runTask(task);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = -1;
            int cancelled = task.job;
            m_cancel.compare_exchange_strong(cancelled, -1);
        }
    }
}

void ExportQueue::runTask(Task &task)
{
    for (auto &[at, file] : task.files) {
        News ended;
        ended.kind = News::FileEnded;
        ended.job = task.job;
        ended.file = at;
        if (task.cancelled || m_cancel == task.job) {
            ended.result.cancelled = true;
            ended.result.error = tr("cancelled");
        } else {
            int told = -1;
            const qint64 durationMs = std::max<qint64>(file.durationMs, 1);
            const int job = task.job;
            const int fileAt = at;
            ended.result = ExportWorker::write(file, task.folder, [&](qint64 ms) {
                const int percent = int(std::min<qint64>(ms, durationMs) * 100 / durationMs);
                // Only a change crosses to the other thread: a file has thousands of buffers.
                if (percent != told) {
                    told = percent;
                    News progress;
                    progress.job = job;
                    progress.file = fileAt;
                    progress.percent = percent;
                    post(std::move(progress));
                }
                return m_cancel != job;
            });
            if (ended.result.ok)
                ended.bytes = QFileInfo(ended.result.file).size();
        }
        task.results[size_t(at)] = ended.result;
        post(std::move(ended));
    }
    News end;
    end.kind = News::TaskEnded;
    end.job = task.job;
    if (task.finish)
        end.problems = task.finish(task.folder, task.results);
    post(std::move(end));
}
