#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

/// Runs `n` copies of `body(i)` at once: each on a thread of its own, all
/// let go together once every thread is there.
inline void in_parallel(int n, const std::function<void(int)> &body)
{
    std::vector<std::thread> threads;
    std::atomic<bool> go = false;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            body(i);
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
}
