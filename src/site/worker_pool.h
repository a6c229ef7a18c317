#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// A fixed number of threads that run queued jobs in order. The HTTP layer
/// runs its handlers here, so a slow one (a password hash, a disk write)
/// never holds up the threads that move bytes for every connection.
class WorkerPool
{
public:
    /// `name` (at most 15 bytes) names the threads, as tools like top show
    /// them; `nice` above 0 lowers their priority against the process's
    /// other threads.
    WorkerPool(int threads, const char *name, int nice = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    /// Queues `job`; false once close() has begun, and the job is not run.
    bool submit(std::function<void()> job);
    /// Runs what is queued, then ends the threads. Safe to call twice.
    void close();

private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    bool _closing = false;
};
