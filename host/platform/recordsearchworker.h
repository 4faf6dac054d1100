#pragma once

#include "recordsource.h"
#include "vxchannelparam.h"

#include <QDateTime>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The one thread a record manager searches on. A new search restarts it: the one running
// gives up at the next channel. Results are handed to a publishing function on this
// thread; searched() then tells the manager's thread, by a queued signal.
class RecordSearchWorker : public QThread
{
    Q_OBJECT

public:
    using RecordMap = std::map<QString, std::vector<VxRecordElementParam>>;
    // Takes the result of search generation (swapping it with what it replaces) and says
    // whether it did; the worker then frees what it holds, off the manager's thread.
    using Publish = std::function<bool(quint64 generation, RecordMap &result)>;

    RecordSearchWorker(Publish publish, QObject *parent);
    ~RecordSearchWorker() override;

    void search(quint64 generation, std::vector<__tagVxChannelParam> channels, QDateTime dayStart,
                __enumVxRecordMode mode, std::shared_ptr<RecordSource> source);

signals:
    // Search generation is over; published tells whether its result went in.
    void searched(quint64 generation, bool published);

protected:
    void run() override;

private:
    struct Request
    {
        quint64 generation = 0;
        std::vector<__tagVxChannelParam> channels;
        QDateTime dayStart;
        __enumVxRecordMode mode = VxRecordAll;
        std::shared_ptr<RecordSource> source;
    };

    // A newer search is waiting, or the worker is to end.
    bool interrupted();

    Publish m_publish;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Request m_request; // guarded by m_mutex, as are the two flags
    bool m_pending = false;
    bool m_abort = false;
};
