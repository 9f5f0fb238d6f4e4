#pragma once

#include "serial/CommNotifier.h"
#include "serial/TComm.h"

namespace tarvessa {

// For tests and benchmarks only: what they arrange or look at inside a
// TComm that its users never need.
class TCommInternals {
public:
    // Makes one step of the next OpenPort calls fail: the shutdown event
    // with EMFILE, the reader or the writer thread with EAGAIN.
    enum class OpenFault { None, ShutdownEvent, ReadThread, WriteThread };
    static void InjectOpenFault(TComm& comm, OpenFault fault);

    // The received blocks posted but not yet released.
    static ReceiveQueueStats ReceiveQueue(const TComm& comm);
    static void ResetReceiveQueuePeak(TComm& comm);

    // A line sequence's holds by hand: each hold is recorded instead of
    // timed, and EndHold runs the steps after it.
    static void HoldByHand(TComm& comm, std::vector<std::chrono::milliseconds>* holds);
    static void EndHold(TComm& comm);
};

} // namespace tarvessa
