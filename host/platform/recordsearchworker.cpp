#include "recordsearchworker.h"

RecordSearchWorker::RecordSearchWorker(Publish publish, QObject *parent)
    : QThread(parent)
    , m_publish(std::move(publish))
{
}

RecordSearchWorker::~RecordSearchWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abort = true;
    }
    m_wake.notify_one();
    wait();
}

void RecordSearchWorker::search(quint64 generation, std::vector<__tagVxChannelParam> channels,
                                QDateTime dayStart, __enumVxRecordMode mode,
                                std::shared_ptr<RecordSource> source)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = Request{generation, std::move(channels), std::move(dayStart), mode,
                            std::move(source)};
        m_pending = true;
    }
    if (!isRunning())
        start();
    m_wake.notify_one();
}

bool RecordSearchWorker::interrupted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending || m_abort;
}

void RecordSearchWorker::run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pending || m_abort; });
            if (m_abort)
                return;
            request = std::move(m_request);
            m_request = Request();
            m_pending = false;
        }
        // Built without any lock the painters take, so that they are never held up.
        RecordMap result;
        std::vector<std::vector<VxRecordElementParam>> found;
        const bool complete = request.source->recordingsOfAll(request.channels, request.dayStart, request.mode,
                                                              [this] { return interrupted(); }, &found);
        for (size_t i = 0; complete && i < request.channels.size() && i < found.size(); ++i)
            result[QString::fromUtf8(request.channels[i].key)] = std::move(found[i]);
        found.clear();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_abort)
                return;
        }
        const quint64 generation = request.generation;
        const bool published = complete && m_publish(generation, result);
        // The replaced map goes here, before the search is reported: the manager's thread
        // never waits for millions of frees.
        result.clear();
        request = Request();
        emit searched(generation, published);
    }
}
