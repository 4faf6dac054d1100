#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Runs tasks from any thread on the thread this object lives in. A task travels under our own
// lock, not inside the toolkit's event, so that the hand-over is one the thread sanitizer sees.
class OnvifTaskQueue : public QObject
{
    Q_OBJECT

public:
    explicit OnvifTaskQueue(QObject *parent = nullptr);

    void post(std::function<void()> task);

private slots:
    void runTasks();

private:
    std::mutex m_mutex; // guards m_tasks
    std::deque<std::function<void()>> m_tasks;
};
