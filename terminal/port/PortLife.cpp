/*
 * Fans each port event out to the subscribed listeners in subscription order, through a plain list
 * of pointers it does not own.
 */
#include "terminal/port/PortLife.h"

#include <algorithm>

namespace tarvessa {

void PortLife::Subscribe(PortListener* listener) {
    // Subscribing the same listener twice makes it hear every event twice.
    listeners_.push_back(listener);
}

void PortLife::Unsubscribe(PortListener* listener) {
    // Removes every copy of the pointer. An unknown listener changes nothing.
    std::erase(listeners_, listener);
}

void PortLife::Opened(const PortOpening& opening) const {
    for (PortListener* l : listeners_)
        l->PortOpened(opening);
}

void PortLife::Received(const char* bytes, size_t length) const {
    for (PortListener* l : listeners_)
        l->BlockReceived(bytes, length);
}

void PortLife::Ending(const PortEnd& end) const {
    for (PortListener* l : listeners_)
        l->PortEnding(end);
}

void PortLife::Ended(const PortEnd& end) const {
    for (PortListener* l : listeners_)
        l->PortEnded(end);
}

} // namespace tarvessa
