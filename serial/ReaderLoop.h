#pragma once

namespace tarvessa {

struct PortSession;

// The reader thread's loop: reads the device in blocks of at most
// kReadBlockSize bytes, ended by the read time-outs, and queues them for the
// owner; looks at the line for errors and modem events. Returns on shutdown
// or when the device fails.
void RunReader(PortSession& session);

} // namespace tarvessa
