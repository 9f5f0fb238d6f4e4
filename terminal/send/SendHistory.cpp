/*
 * Keeps sent texts oldest first in a bounded deque; Older begins a walk at the newest entry,
 * saving the area's text, and Newer steps forward, ending the walk with that saved text.
 */
#include "terminal/send/SendHistory.h"

namespace tarvessa {

void SendHistory::Add(const QString& text) {
    // Reset before the checks, so even an ignored text ends a walk.
    position_.reset();
    if (text.isEmpty() || capacity_ == 0 || (!entries_.empty() && entries_.back() == text))
        return;
    entries_.push_back(text);
    while (entries_.size() > capacity_)
        entries_.pop_front();
}

std::optional<QString> SendHistory::Older(const QString& current) {
    if (entries_.empty())
        return std::nullopt;
    if (!position_) {
        draft_ = current;
        position_ = entries_.size() - 1;
    } else if (*position_ == 0) {
        return std::nullopt;
    } else {
        --*position_;
    }
    return entries_[*position_];
}

std::optional<QString> SendHistory::Newer() {
    if (!position_)
        return std::nullopt;
    if (*position_ + 1 < entries_.size())
        return entries_[++*position_];
    position_.reset();
    return draft_;
}

} // namespace tarvessa
