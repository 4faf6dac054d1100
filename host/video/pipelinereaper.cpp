/*
 * Runs jobs on four threads, each with a queue of its own. A job joins its lane's queue under the
 * lane's mutex and wakes the thread, which runs it with the mutex released, so more can be added
 * meanwhile. Putting down a pipeline is such a job, behind whatever its lane was given before. A
 * lane being destroyed empties its queue, then joins its thread.
 */
#include "pipelinereaper.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Enough for four windows in step to change clips side by side on a shared machine.
const int kLanes = 4;

class Lane
{
public:
    Lane()
        : m_thread([this] { work(); })
    {
    }

    ~Lane()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void add(PipelineReaper::Job job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An empty queue is not enough: the last job has left it while it still runs, which m_busy
        // covers. A job must not drain its own lane, as it would wait for itself.
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            // Jobs still queued at exit run, so that every pipeline ends in NULL.
            if (m_jobs.empty())
                return;
            PipelineReaper::Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            job();
            // Frees what the job captured outside the lock and before m_busy falls, so that
            // drain() waits for that too.
            job = nullptr;
            lock.lock();
            m_busy = false;
            if (m_jobs.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex; // guards the members below
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<PipelineReaper::Job> m_jobs;
    bool m_busy = false;
    bool m_quit = false;
    // Declared last: the thread starts in the constructor and uses the members above.
    std::thread m_thread;
};

std::vector<std::unique_ptr<Lane>> &lanes()
{
    static std::vector<std::unique_ptr<Lane>> all = [] {
        std::vector<std::unique_ptr<Lane>> made;
        for (int i = 0; i < kLanes; ++i)
            made.push_back(std::make_unique<Lane>());
        return made;
    }();
    return all;
}

std::atomic<unsigned> g_nextLane{0};

} // namespace

int PipelineReaper::lane()
{
    return int(g_nextLane.fetch_add(1) % kLanes);
}

void PipelineReaper::run(int lane, Job job)
{
    lanes()[size_t(lane) % kLanes]->add(std::move(job));
}

void PipelineReaper::retire(int lane, GstElement *pipeline)
{
    if (!pipeline)
        return;
    run(lane, [pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

void PipelineReaper::drain()
{
    for (const auto &lane : lanes())
        lane->drain();
}
