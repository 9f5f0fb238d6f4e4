#pragma once

// The texts sent from the Send area in this run, walked with Up and Down as
// a shell walks its history: Up goes to older texts, Down back to newer ones
// and, past the newest, to what was in the area before the walk began.

#include <QString>
#include <cstddef>
#include <deque>
#include <optional>

namespace tarvessa {

class SendHistory {
public:
    static constexpr size_t kDefaultCapacity = 100;
    explicit SendHistory(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // A text that was sent. An empty text, or one equal to the newest entry,
    // adds nothing; the oldest entry goes when the history is full. Any walk
    // in progress ends.
    void Add(const QString& text);

    // Up: the next older text, or nothing at the oldest one (or with no
    // history). `current` is the area's text, kept when the walk begins.
    std::optional<QString> Older(const QString& current);
    // Down: the next newer text; past the newest, the text the walk began
    // with; nothing when no walk is in progress.
    std::optional<QString> Newer();

    size_t Size() const { return entries_.size(); }
    const QString& At(size_t i) const { return entries_[i]; } // 0 is the oldest

private:
    size_t capacity_;
    std::deque<QString> entries_;
    std::optional<size_t> position_; // the entry shown; none when not walking
    QString draft_;                  // the area's text when the walk began
};

} // namespace tarvessa
