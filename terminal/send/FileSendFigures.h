#pragma once

// Figures of a file send: how big a chunk the line should get at a time, the
// rate over the last seconds, and the progress text.

#include "serial/LineConfig.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace tarvessa {

// About 50 ms of line time at the given settings (start bit, data bits, a
// parity bit unless None, stop bits), at least 64 bytes and at most what one
// WriteBytes call takes (65535).
int ChunkSizeFor(uint32_t baudRate, TByteSize byteSize, TParity parity, TStopBits stopBits);

// Bytes per second over a sliding window, so the burst that fills the
// system's output buffer at the start fades out of the figure.
class RateMeter {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    explicit RateMeter(std::chrono::milliseconds window = std::chrono::seconds(5))
        : window_(window) {}

    void Start(TimePoint now); // 0 bytes at now
    void Add(TimePoint now, int64_t sentSoFar);
    // Nothing until at least a second has been measured.
    std::optional<double> BytesPerSecond() const;

private:
    struct Sample {
        TimePoint at;
        int64_t sent;
    };
    std::chrono::milliseconds window_;
    std::deque<Sample> samples_;
};

// "12,345 of 1,048,576 bytes" and, once a rate is known,
// "960 B/s, 17:58 left" on a second line.
QString ProgressText(int64_t sent, int64_t total, std::optional<double> bytesPerSecond);

// The notice of a file that did not go out whole, counted as the progress
// counts: "文件没有发完：串口已重新打开（已发送 65,536 / 1,048,576 字节）", or
// without a reason "文件没有发完：已发送 65,536 / 1,048,576 字节".
QString UnfinishedFileText(const QString& why, int64_t sent, int64_t total);

} // namespace tarvessa
