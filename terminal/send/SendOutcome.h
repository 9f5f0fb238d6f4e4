#pragma once

namespace tarvessa {

// What one "Send Data" did: bytes handed to the port, nothing to send (an
// empty hexadecimal text), refused with a notice (port closed, bad digits
// reported), or dropped (the component took no more).
enum class SendOutcome { Sent, Nothing, Refused, Dropped };

} // namespace tarvessa
