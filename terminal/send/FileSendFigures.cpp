/*
 * Pure figures for a file send. ChunkSizeFor turns serial settings into a chunk size. RateMeter
 * keeps timestamped running totals over a sliding window and gives a rate from its oldest and
 * newest sample. ProgressText and UnfinishedFileText format grouped counts and the time left.
 */
#include "terminal/send/FileSendFigures.h"

#include "terminal/text/CountText.h"

#include <algorithm>
#include <cmath>

namespace tarvessa {

int ChunkSizeFor(uint32_t baudRate, TByteSize byteSize, TParity parity, TStopBits stopBits) {
    constexpr double kLineTime = 0.050;
    constexpr int kSmallest = 64;
    constexpr int kLargest = 65535;
    const double stop = stopBits == TStopBits::_1 ? 1.0 : stopBits == TStopBits::_1_5 ? 1.5 : 2.0;
    // Data bits are 5 + int(byteSize). With 8 data bits, no parity and 1 stop bit a byte costs 10
    // bits, so 115200 baud gives 11520 B/s × 0.05 = 576 bytes, while 9600 baud gives 48, which is
    // raised to 64.
    const double bitsPerByte =
        1.0 + (5 + int(byteSize)) + (parity == TParity::None ? 0.0 : 1.0) + stop;
    const double bytes = double(baudRate) / bitsPerByte * kLineTime;
    // Clamping in double before the cast keeps any baud rate inside int.
    return int(std::clamp(bytes, double(kSmallest), double(kLargest)));
}

void RateMeter::Start(TimePoint now) {
    samples_.clear();
    samples_.push_back({now, 0});
}

void RateMeter::Add(TimePoint now, int64_t sentSoFar) {
    samples_.push_back({now, sentSoFar});
    // Keep one sample at or before the window's start as its anchor.
    while (samples_.size() > 2 && samples_[1].at <= now - window_)
        samples_.pop_front();
}

std::optional<double> RateMeter::BytesPerSecond() const {
    if (samples_.size() < 2)
        return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const std::chrono::duration<double> span = last.at - first.at;
    if (span < std::chrono::seconds(1))
        return std::nullopt;
    // For example, 5760 bytes over a 6 s span gives 960 B/s.
    return double(last.sent - first.sent) / span.count();
}

namespace {

// Examples: 1536 gives "1.5 kB/s" and 2500000 gives "2.50 MB/s".
QString RateText(double bytesPerSecond) {
    if (bytesPerSecond < 1000)
        return QStringLiteral("%1 B/s").arg(qRound64(bytesPerSecond));
    if (bytesPerSecond < 1e6)
        return QStringLiteral("%1 kB/s").arg(bytesPerSecond / 1e3, 0, 'f', 1);
    return QStringLiteral("%1 MB/s").arg(bytesPerSecond / 1e6, 0, 'f', 2);
}

QString DurationText(int64_t seconds) {
    const int64_t h = seconds / 3600;
    // 3725 s gives h=1, m=2, s=5, shown as "1:02:05". 125 s gives "2:05": minutes are padded to
    // two digits only when there are hours.
    const int64_t m = seconds / 60 % 60;
    const int64_t s = seconds % 60;
    const QString mmss = QStringLiteral("%1:%2")
                             .arg(m, h ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(s, 2, 10, QLatin1Char('0'));
    return h ? QStringLiteral("%1:%2").arg(h).arg(mmss) : mmss;
}

// A byte count of a send is never below 0.
QString Count(int64_t n) {
    return GroupedCount(uint64_t(std::max<int64_t>(n, 0)));
}

} // namespace

QString ProgressText(int64_t sent, int64_t total, std::optional<double> bytesPerSecond) {
    // Raising total to sent keeps a file that grew during the send from showing more sent than
    // total or a negative time left.
    total = std::max(total, sent);
    QString text = QStringLiteral("%1 of %2 bytes").arg(Count(sent), Count(total));
    if (bytesPerSecond && *bytesPerSecond > 0) {
        // Rounded up, so any remaining fraction of a second shows as a whole one.
        const auto left = int64_t(std::ceil(double(total - sent) / *bytesPerSecond));
        text += QStringLiteral("\n%1, %2 left").arg(RateText(*bytesPerSecond), DurationText(left));
    }
    return text;
}

QString UnfinishedFileText(const QString& why, int64_t sent, int64_t total) {
    const QString counts =
        QStringLiteral("已发送 %1 / %2 字节").arg(Count(sent), Count(std::max(total, sent)));
    return why.isEmpty() ? QStringLiteral("文件没有发完：%1").arg(counts)
                         : QStringLiteral("文件没有发完：%1（%2）").arg(why, counts);
}

} // namespace tarvessa
