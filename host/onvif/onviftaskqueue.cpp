#include "onviftaskqueue.h"

OnvifTaskQueue::OnvifTaskQueue(QObject *parent)
    : QObject(parent)
{
}

void OnvifTaskQueue::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(this, "runTasks", Qt::QueuedConnection);
}

void OnvifTaskQueue::runTasks()
{
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tasks.empty())
            return;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    task();
}
