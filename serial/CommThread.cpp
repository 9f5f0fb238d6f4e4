/*
 * Runs a body on a named thread that first waits at a gate. Start opens the gate, and Finish
 * aborts a thread still waiting, then joins it after a bounded wait for the done signal.
 */
#include "serial/CommThread.h"

#include <pthread.h>

namespace tarvessa {

CommThread::CommThread(const char* name, std::function<void()> body)
    : doneFuture_(done_.get_future()) {
    thread_ = std::thread([this, name, body = std::move(body)] {
        ::pthread_setname_np(::pthread_self(), name);
        Gate gate;
        {
            std::unique_lock lock(mutex_);
            // The predicate rechecks gate_ under the lock, so a spurious wake-up keeps waiting,
            // and a Start or Finish made before the wait begins is still seen.
            cv_.wait(lock, [this] { return gate_ != Gate::Waiting; });
            gate = gate_;
        }
        if (gate == Gate::Go)
            body();
        // The done signal is set whether body ran or the gate aborted, so Finish's timed wait ends
        // in both cases.
        done_.set_value();
    });
}

CommThread::~CommThread() {
    if (thread_.joinable())
        Finish(std::chrono::milliseconds(10000));
}

void CommThread::Start() {
    std::lock_guard lock(mutex_);
    gate_ = Gate::Go;
    cv_.notify_one();
}

bool CommThread::Finish(std::chrono::milliseconds patience) {
    {
        std::lock_guard lock(mutex_);
        if (gate_ == Gate::Waiting) {
            gate_ = Gate::Abort;
            cv_.notify_one();
        }
    }
    // The timed wait only decides the return value; the join below still waits without a limit.
    const bool inTime = doneFuture_.wait_for(patience) == std::future_status::ready;
    if (thread_.joinable())
        thread_.join();
    return inTime;
}

} // namespace tarvessa
