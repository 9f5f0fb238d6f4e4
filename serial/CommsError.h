#pragma once

#include "common/Exception.h"

namespace tarvessa {

// The only error the component raises: from OpenPort, and from SetBaudRate
// for a rate of 0 while open. The message is one of the fixed English texts;
// the detail carries the system's reason (errno text, and a hint for missing
// permissions).
class ECommsError : public Exception {
public:
    using Exception::Exception;
};

} // namespace tarvessa
