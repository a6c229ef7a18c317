/*
 * Worker threads take jobs from one queue in order, though jobs on different threads may overlap.
 * _mutex guards _jobs and _closing, and _wake tells sleepers that either has changed.
 */
#include "worker_pool.h"

#include <algorithm>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

WorkerPool::WorkerPool(int threads, const char *name, int nice)
{
    // Zero or a negative count still gives one thread, so queued jobs get run.
    const int n = std::max(1, threads);
    _threads.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        _threads.emplace_back([this, nice] {
            // Linux gives each thread a niceness of its own; a thread may
            // always lower its own priority. If it cannot, it runs as is.
            if (nice > 0)
                (void)setpriority(PRIO_PROCESS, pid_t(::gettid()), nice);
            _run();
        });
        pthread_setname_np(_threads.back().native_handle(), name);
    }
}

WorkerPool::~WorkerPool()
{
    close();
}

bool WorkerPool::submit(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        if (_closing)
            return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

// Must not be called from a job, as a thread cannot join itself.
void WorkerPool::close()
{
    {
        std::lock_guard lock(_mutex);
        _closing = true;
    }
    _wake.notify_all();
    for (std::thread &t : _threads) {
        if (t.joinable())
            t.join();
    }
    _threads.clear();
}

void WorkerPool::_run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _closing || !_jobs.empty(); });
            // Testing the queue rather than _closing lets the remaining jobs finish before the
            // thread ends.
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Runs unlocked so other workers can go on. A job must not throw: an exception leaving a
        // thread ends the process.
        job();
    }
}
