/*
 * Keeps each series' latest samples in rings and turns waveform bytes into them. A ring's vector
 * grows up to the capacity, then its oldest point at head is overwritten, so At reads from head
 * onwards. BlockStream keeps between Feed calls how samples are read and dealt (way_), a pair's
 * waiting first byte and the dealing position; Put appends each sample at X = the series' total so
 * far.
 */
#include "terminal/chart/RollingSeries.h"

#include <algorithm>

namespace tarvessa {

RollingSeries::RollingSeries(int capacity)
    : capacity_(std::clamp(capacity, kMinCapacity, kMaxCapacity)) {}

void RollingSeries::SetCapacity(int capacity) {
    capacity = std::clamp(capacity, kMinCapacity, kMaxCapacity);
    if (capacity == capacity_)
        return;
    // Each ring is rewritten oldest first with head back at 0, keeping the newest: 300 held and
    // capacity 100 keep samples 200..299. Totals stay, so X goes on counting.
    for (size_t s = 0; s < rings_.size(); ++s) {
        Ring& ring = rings_[s];
        const int size = Size(static_cast<int>(s));
        const int keep = std::min(size, capacity);
        std::vector<SamplePoint> kept;
        kept.reserve(static_cast<size_t>(keep));
        for (int i = size - keep; i < size; ++i)
            kept.push_back(At(static_cast<int>(s), i));
        ring.points = std::move(kept);
        ring.head = 0;
    }
    capacity_ = capacity;
}

void RollingSeries::Clear() {
    for (Ring& ring : rings_) {
        ring.points.clear(); // keeps the memory for the next samples
        ring.head = 0;
        ring.total = 0;
    }
    lastX_.reset();
    ++clears_;
}

void RollingSeries::Append(int series, double x, double y) {
    Ring& ring = rings_[Index(series)];
    const auto capacity = static_cast<size_t>(capacity_);
    if (ring.points.size() < capacity) {
        // The first sample reserves at most 4096 points; a larger capacity grows by the vector's
        // own reallocation.
        if (ring.points.capacity() == 0)
            ring.points.reserve(std::min<size_t>(capacity, 4096));
        ring.points.push_back({x, y});
    } else {
        ring.points[ring.head] = {x, y};
        ring.head = (ring.head + 1) % capacity;
    }
    ++ring.total;
    lastX_ = lastX_ ? std::max(*lastX_, x) : x;
}

int RollingSeries::Size(int series) const {
    return static_cast<int>(rings_[Index(series)].points.size());
}

SamplePoint RollingSeries::At(int series, int i) const {
    const Ring& ring = rings_[Index(series)];
    // The series must hold a sample and i lie in 0..Size-1; while a ring is still growing head is
    // 0.
    return ring.points[(ring.head + static_cast<size_t>(i)) % ring.points.size()];
}

void BlockStream::Reset() {
    way_.reset();
    high_.reset();
    dealSeries_ = 0;
    dealInGroup_ = 0;
}

void BlockStream::Resync() {
    high_.reset();
    dealSeries_ = 0;
    dealInGroup_ = 0;
}

void BlockStream::Feed(std::optional<WaveMode> mode, int groupLength, int seriesCount,
                       const char* data, size_t n, RollingSeries& out) {
    if (!mode)
        return;
    const ModeDescription d = DescribeMode(*mode);
    if (d.sample == SampleKind::None)
        return;
    Way way{d.sample, 1, 1};
    if (d.seriesFed == kSeriesCount) {
        way.group = std::clamp(groupLength, 1, 8);
        way.series = std::clamp(seriesCount, 1, kSeriesCount);
    }
    // way_ starts empty, so the first block also lands here and clears every series.
    if (way_ != way) {
        // Samples of another kind or dealt another way do not continue a line.
        Reset();
        out.Clear();
        way_ = way;
    }

    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    if (way.sample == SampleKind::Byte) {
        for (; i < n; ++i)
            Put(bytes[i], out);
        return;
    }
    // A pair cut between blocks is joined: bytes 12 34 56 then 78 give 0x1234, then 0x5678.
    if (high_ && n > 0) {
        Put(256.0 * *high_ + bytes[0], out);
        high_.reset();
        i = 1;
    }
    for (; i + 1 < n; i += 2)
        Put(256.0 * bytes[i] + bytes[i + 1], out);
    if (i < n)
        high_ = bytes[i];
}

void BlockStream::Put(double value, RollingSeries& out) {
    // With group 2 over 3 series the samples go S1, S1, S2, S2, S3, S3, S1...; outside mode 2 both
    // are 1, so all go to Series1.
    out.Append(dealSeries_, static_cast<double>(out.Total(dealSeries_)), value);
    if (++dealInGroup_ < way_->group)
        return;
    dealInGroup_ = 0;
    dealSeries_ = (dealSeries_ + 1) % way_->series;
}

} // namespace tarvessa
