#pragma once

namespace tarvessa {

struct PortSession;

// The writer thread's loop: sends what the owner queued, in order, within
// the write time-outs; tells the owner once each time the queue has run
// empty. Returns on shutdown or when the device fails; what is still queued
// then is dropped.
void RunWriter(PortSession& session);

} // namespace tarvessa
