#pragma once

// The rolling plot's memory: the last N samples of each of the eight series,
// kept in rings so appending never allocates once a ring is full, and the
// waveform modes' samples taken across blocks (a byte pair split between two
// blocks is joined, the dealing over the series goes on where it stopped).

#include "terminal/chart/WaveSampling.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvessa {

struct SamplePoint {
    double x;
    double y;
    bool operator==(const SamplePoint&) const = default;
};

class RollingSeries {
public:
    static constexpr int kDefaultCapacity = 500;
    static constexpr int kMinCapacity = 10;
    static constexpr int kMaxCapacity = 100000;

    explicit RollingSeries(int capacity = kDefaultCapacity);

    // Keeps the latest min(capacity, held) samples of each series; the
    // capacity is taken as kMinCapacity..kMaxCapacity.
    void SetCapacity(int capacity);
    int Capacity() const { return capacity_; }

    // Forgets every sample; the counts start again at 0.
    void Clear();
    // Grows at every Clear, so a reader that copies samples knows to start over.
    uint64_t Clears() const { return clears_; }

    // The oldest sample of a full ring gives way. X is the caller's: the
    // sample's number for the modes' samples, the line's for text lines.
    void Append(int series, double x, double y);

    int Size(int series) const;
    // Samples appended to the series since the last Clear.
    uint64_t Total(int series) const { return rings_[Index(series)].total; }
    // The i-th held sample, 0 the oldest.
    SamplePoint At(int series, int i) const;
    // The largest X appended to any series; none while all are empty.
    std::optional<double> LastX() const { return lastX_; }

private:
    struct Ring {
        std::vector<SamplePoint> points; // grows to the capacity, then wraps
        size_t head = 0;                 // the oldest once full
        uint64_t total = 0;
    };
    static size_t Index(int series) { return static_cast<size_t>(series); }

    int capacity_;
    std::array<Ring, kSeriesCount> rings_;
    std::optional<double> lastX_;
    uint64_t clears_ = 0;
};

// The samples of the waveform mode of the moment, block after block, into a
// RollingSeries: one byte, or a big-endian pair, per sample; to Series1, or
// dealt over the series by the group length and series count of the chart's
// two buttons. A change of the sample kind or of the dealing starts afresh.
class BlockStream {
public:
    // Mode 7 and no selection take nothing and keep what the series hold.
    void Feed(std::optional<WaveMode> mode, int groupLength, int seriesCount, const char* data,
              size_t n, RollingSeries& out);
    void Reset();
    // A new connection: a waiting pair's first byte is dropped and the
    // dealing starts again at Series1; the samples held stay.
    void Resync();

private:
    void Put(double value, RollingSeries& out);

    struct Way {
        SampleKind sample = SampleKind::None;
        int group = 1;  // samples in a row to one series
        int series = 1; // series dealt to
        bool operator==(const Way&) const = default;
    };
    std::optional<Way> way_;
    std::optional<uint8_t> high_; // a pair's first byte, waiting for its second
    int dealSeries_ = 0;          // the series the next sample goes to
    int dealInGroup_ = 0;         // samples it took in this group so far
};

} // namespace tarvessa
