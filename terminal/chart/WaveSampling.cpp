/*
 * Maps each combo box mode to what it samples and which axis it asks for, reads the user range,
 * and fills SeriesData from a block. DescribeMode is the table the rest reads: SampleBlock picks
 * DealSamples for the mode feeding all series, SingleByteSamples or PairSamples otherwise, and
 * AxisForMode turns the mode's axis kind and a UserRange into bounds that ShownRange widens when
 * they have no width. Every sampler sizes its vectors through Resize first, so keys count from 0
 * and only new ones are written.
 */
#include "terminal/chart/WaveSampling.h"

#include "common/Convert.h"

#include <algorithm>
#include <array>

namespace tarvessa {

namespace {

// Edit1/Edit2 text to a bound. A digits-only value beyond 32 bits is as
// unusable as any other text, rather than an error for every block.
bool ReadBound(const QString& text, int32_t& value) {
    return IsDigitsOnly(text) && TryStrToInt(text, value);
}

// Every sampler leaves a series' keys counting 0, 1, 2, ..., so only those
// past its old length are written: in a flood, rewriting them all for every
// block cost as much as the values.
void Resize(SeriesData& series, qsizetype size) {
    // Only keys past the old length are written; shrinking writes none: 10 held and 4 asked keep
    // keys 0..3.
    const qsizetype had = std::min(series.keys.size(), size);
    series.keys.resize(size);
    series.values.resize(size);
    double* keys = series.keys.data();
    for (qsizetype i = had; i < size; ++i)
        keys[i] = static_cast<double>(i);
}

// A byte's value, looked up: cheaper than a conversion for every byte.
constexpr std::array<double, 256> kByteValue = [] {
    std::array<double, 256> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i);
    return values;
}();

} // namespace

std::optional<WaveMode> WaveModeFromIndex(int index) {
    // -1, the combo box's no selection, falls here too.
    if (index < 0 || index >= kWaveModeCount)
        return std::nullopt;
    return static_cast<WaveMode>(index);
}

ModeDescription DescribeMode(WaveMode mode) {
    switch (mode) {
    case WaveMode::SingleAuto:
        return {SampleKind::Byte, AxisKind::Automatic, 0, 255, 1};
    case WaveMode::SingleUser:
        return {SampleKind::Byte, AxisKind::UserRange, 0, 255, 1};
    case WaveMode::Single255:
        // Only this mode feeds all eight series, which makes SampleBlock and BlockStream deal its
        // bytes.
        return {SampleKind::Byte, AxisKind::Fixed, 0, 255, kSeriesCount};
    case WaveMode::DoubleAuto:
        return {SampleKind::Pair, AxisKind::Automatic, 0, 65535, 1};
    case WaveMode::DoubleUser:
        return {SampleKind::Pair, AxisKind::UserRange, 0, 65535, 1};
    case WaveMode::Double65535:
        return {SampleKind::Pair, AxisKind::Fixed, 0, 65535, 1};
    case WaveMode::Double3000:
        return {SampleKind::Pair, AxisKind::Fixed, 0, 3000, 1};
    case WaveMode::NoWave:
        break;
    }
    // NoWave, and any value outside the enum, samples nothing and leaves the axis untouched.
    return {SampleKind::None, AxisKind::Untouched, 0, 0, 0};
}

UserRange ReadUserRange(const QString& edit1, const QString& edit2) {
    UserRange range;
    int32_t first = 0;
    int32_t second = 0;
    // Either field unusable returns the defaults whole, so Edit1's value never pairs with a
    // default second bound.
    if (!ReadBound(edit1, first) || !ReadBound(edit2, second))
        return range;
    range.first = first;
    range.second8 = second;
    range.second16 = second;
    return range;
}

std::optional<AxisBounds> AxisForMode(std::optional<WaveMode> mode, const UserRange& range) {
    if (!mode)
        return std::nullopt;
    const ModeDescription d = DescribeMode(*mode);
    switch (d.axis) {
    case AxisKind::Untouched:
        return std::nullopt;
    case AxisKind::Automatic:
        return AxisBounds{true, d.lower, d.upper};
    case AxisKind::Fixed:
        return AxisBounds{false, d.lower, d.upper};
    case AxisKind::UserRange: {
        // Pair modes take the 16-bit second bound, byte modes the 8-bit one; min and max fix the
        // order, so Edit1 "200" and Edit2 "50" give 50..200.
        const double second = d.sample == SampleKind::Pair ? range.second16 : range.second8;
        const double first = range.first;
        return AxisBounds{false, std::min(first, second), std::max(first, second)};
    }
    }
    return std::nullopt;
}

AxisRange ShownRange(const AxisBounds& axis) {
    // A width under 1e-9 counts as 0: bounds 5..5 show as 4.5..5.5.
    if (axis.upper - axis.lower < 1e-9)
        return {axis.lower - 0.5, axis.upper + 0.5};
    return {axis.lower, axis.upper};
}

void SingleByteSamples(const char* data, size_t n, SeriesData& out) {
    Resize(out, static_cast<qsizetype>(n));
    double* values = out.values.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        values[i] = kByteValue[bytes[i]];
}

void PairSamples(const char* data, size_t n, SeriesData& out) {
    // Never fewer than one sample, so an empty or one-byte block still gives a point.
    const size_t count = std::max<size_t>(1, n / 2);
    Resize(out, static_cast<qsizetype>(count));
    double* values = out.values.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (n < 2) {
        // The byte after a short block reads 0.
        values[0] = n == 1 ? 256.0 * bytes[0] : 0.0;
        return;
    }
    for (size_t k = 0; k < count; ++k)
        values[k] = static_cast<double>(bytes[2 * k] << 8 | bytes[2 * k + 1]);
}

void DealSamples(const char* data, size_t n, int groupLength, int seriesCount,
                 std::array<SeriesData, kSeriesCount>& out) {
    const size_t group = static_cast<size_t>(std::clamp(groupLength, 1, 8));
    const size_t series = static_cast<size_t>(std::clamp(seriesCount, 1, kSeriesCount));

    // Each series' share, worked out up front so every vector is sized once.
    const size_t pass = group * series;
    const size_t fullPasses = n / pass;
    const size_t rest = n % pass;
    for (size_t s = 0; s < kSeriesCount; ++s) {
        size_t count = 0;
        if (s < series)
            count = fullPasses * group + std::min(group, rest > s * group ? rest - s * group : 0);
        Resize(out[s], static_cast<qsizetype>(count));
    }

    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::array<size_t, kSeriesCount> filled{};
    size_t i = 0;
    // Bytes go to each series in turn, a group at a time, into the slots sized above; filled
    // tracks each series' next slot.
    while (i < n) {
        for (size_t s = 0; s < series && i < n; ++s) {
            double* values = out[s].values.data();
            size_t& at = filled[s];
            for (size_t g = 0; g < group && i < n; ++g, ++i, ++at)
                values[at] = kByteValue[bytes[i]];
        }
    }
}

int SampleBlock(std::optional<WaveMode> mode, const char* data, size_t n, int groupLength,
                int seriesCount, std::array<SeriesData, kSeriesCount>& out) {
    if (!mode)
        return 0;
    const ModeDescription d = DescribeMode(*mode);
    if (d.seriesFed == kSeriesCount) {
        DealSamples(data, n, groupLength, seriesCount, out);
        // All eight are reported because DealSamples resized every one, those past seriesCount to
        // empty.
        return kSeriesCount;
    }
    switch (d.sample) {
    case SampleKind::Byte:
        SingleByteSamples(data, n, out[0]);
        return 1;
    case SampleKind::Pair:
        PairSamples(data, n, out[0]);
        return 1;
    case SampleKind::None:
        break;
    }
    return 0;
}

int CaptionNumber(const QString& caption) {
    if (caption.size() < 2)
        return 1;
    const char16_t c = caption[1].unicode();
    // Only '1' to '8' count; "N9" or "Nx" read as 1.
    return c >= u'1' && c <= u'8' ? c - u'0' : 1;
}

QString NextCycleCaption(const QString& caption) {
    const QChar letter = caption.isEmpty() ? QChar(u'N') : caption[0];
    // The letter is kept and the number wraps after 8: "S8" gives "S1", an empty caption "N2".
    return QString(letter) + QString::number(CaptionNumber(caption) % 8 + 1);
}

} // namespace tarvessa
