#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tarvessa {

// A thread that waits at a gate until Start, so that a failure later in
// OpenPort can let it end without ever entering its loop. Linux threads run
// at the normal priority: raising it needs privileges the program should not
// ask for, and poll-driven threads do not need it.
class CommThread {
public:
    // `name` shows in top and the debugger (at most 15 characters).
    CommThread(const char* name, std::function<void()> body); // throws std::system_error
    ~CommThread();
    CommThread(const CommThread&) = delete;
    CommThread& operator=(const CommThread&) = delete;

    void Start();
    // Ends a thread that never started; waits up to `patience` for a running
    // one, then without a limit. False when the patience ran out.
    bool Finish(std::chrono::milliseconds patience);

private:
    enum class Gate { Waiting, Go, Abort };
    std::mutex mutex_; // guards gate_ between the owner and the new thread
    std::condition_variable cv_;
    Gate gate_ = Gate::Waiting;
    std::promise<void> done_;
    std::future<void> doneFuture_;
    std::thread thread_;
};

} // namespace tarvessa
