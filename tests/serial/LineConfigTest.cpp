/*
 * Tests the pure translations of the serial layer, each as a table of cases looped under
 * SCOPED_TRACE. LineSettings become a device control block, or termios character-size, parity and
 * stop-bit flags that read back to the same settings. RxFilter undoes the kernel's parity-mark
 * escapes and strips nulls. A fresh filter is made per case and fed every read of that case in
 * turn, so an escape split across reads must be resumed from the filter's own state. Counter
 * differences become receive-error bits.
 */
#include "serial/LineConfig.h"
#include "serial/PosixDevice.h"
#include "serial/RxFilter.h"
#include "serial/Termios2.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <termios.h>
#include <vector>

namespace tarvessa {
namespace {

// One row: a change applied to default LineSettings and the Flags word, ByteSize, Parity and
// StopBits the block must carry after it.
struct DcbCase {
    const char* name;
    std::function<void(LineSettings&)> change;
    uint32_t flags;
    uint8_t byteSize;
    uint8_t parity;
    uint8_t stopBits;
};

// Defaults give 0x1091: bit 0x1, set in every row, plus the DTR-enable value 0x10, the
// continue-on-XOFF bit 0x80 and the RTS-enable value 0x1000. Each row then adds or swaps one part.
// DTR disable drops 0x10 (0x1081). RTS handshake puts 0x2000 where 0x1000 was (0x2091).
// "everything on" sums to 0x3FEF, leaving 0x4000 clear. Parity codes run None 0, Odd 1, Even 2,
// Mark 3, Space 4; stop bits 1, 1.5 and 2 give 0, 1 and 2.
TEST(BuildDeviceControlBlock, SettingsGiveFlagsAndFields) {
    const std::vector<DcbCase> cases = {
        {"defaults", [](LineSettings&) {}, 0x1091, 8, 0, 0},
        {"parity check", [](LineSettings& s) { s.ParityCheck = true; }, 0x1093, 8, 0, 0},
        {"cts flow", [](LineSettings& s) { s.Outx_CtsFlow = true; }, 0x1095, 8, 0, 0},
        {"dsr flow", [](LineSettings& s) { s.Outx_DsrFlow = true; }, 0x1099, 8, 0, 0},
        {"dtr disable", [](LineSettings& s) { s.DtrControl = TDtrControl::DtrDisable; }, 0x1081, 8,
         0, 0},
        {"dtr handshake", [](LineSettings& s) { s.DtrControl = TDtrControl::DtrHandshake; }, 0x10A1,
         8, 0, 0},
        {"dsr sensitivity", [](LineSettings& s) { s.DsrSensitivity = true; }, 0x10D1, 8, 0, 0},
        {"no tx continue", [](LineSettings& s) { s.TxContinueOnXoff = false; }, 0x1011, 8, 0, 0},
        {"xon/xoff out", [](LineSettings& s) { s.Outx_XonXoffFlow = true; }, 0x1191, 8, 0, 0},
        {"xon/xoff in", [](LineSettings& s) { s.Inx_XonXoffFlow = true; }, 0x1291, 8, 0, 0},
        {"error char", [](LineSettings& s) { s.ReplaceWhenParityError = true; }, 0x1491, 8, 0, 0},
        {"null strip", [](LineSettings& s) { s.IgnoreNullChar = true; }, 0x1891, 8, 0, 0},
        {"rts disable", [](LineSettings& s) { s.RtsControl = TRtsControl::RtsDisable; }, 0x0091, 8,
         0, 0},
        {"rts handshake", [](LineSettings& s) { s.RtsControl = TRtsControl::RtsHandshake; }, 0x2091,
         8, 0, 0},
        {"rts toggle",
         [](LineSettings& s) { s.RtsControl = TRtsControl::RtsTransmissionAvailable; }, 0x3091, 8,
         0, 0},
        {"5 bits, 1.5 stop",
         [](LineSettings& s) {
             s.ByteSize = TByteSize::_5;
             s.StopBits = TStopBits::_1_5;
         },
         0x1091, 5, 0, 1},
        {"7 bits, even, 2 stop",
         [](LineSettings& s) {
             s.ByteSize = TByteSize::_7;
             s.Parity = TParity::Even;
             s.StopBits = TStopBits::_2;
         },
         0x1091, 7, 2, 2},
        {"6 bits, odd",
         [](LineSettings& s) {
             s.ByteSize = TByteSize::_6;
             s.Parity = TParity::Odd;
         },
         0x1091, 6, 1, 0},
        {"mark", [](LineSettings& s) { s.Parity = TParity::Mark; }, 0x1091, 8, 3, 0},
        {"space", [](LineSettings& s) { s.Parity = TParity::Space; }, 0x1091, 8, 4, 0},
        {"everything on",
         [](LineSettings& s) {
             s.ParityCheck = s.Outx_CtsFlow = s.Outx_DsrFlow = s.DsrSensitivity = true;
             s.Outx_XonXoffFlow = s.Inx_XonXoffFlow = s.ReplaceWhenParityError = true;
             s.IgnoreNullChar = true;
             s.DtrControl = TDtrControl::DtrHandshake;
             s.RtsControl = TRtsControl::RtsTransmissionAvailable;
         },
         0x3FEF, 8, 0, 0},
    };

    // The device's own fields survive; its flags (abort-on-error and the
    // reserved bits among them) do not.
    DeviceControlBlock device;
    // Every device field gets a distinct non-zero value so that the checks at the loop's end show
    // which fields pass through and which the settings replace. BaudRate 115200 must come back as
    // the settings' 9600.
    device.DCBlength = 28;
    device.BaudRate = 115200;
    // All ones, so any flag bit that leaked from the device into the result would fail the exact
    // Flags comparison.
    device.Flags = 0xFFFFFFFF;
    device.wReserved = 5;
    device.EofChar = 0x1A;
    device.EvtChar = 0x7E;
    device.wReserved1 = 9;

    for (const DcbCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A default LineSettings: the loop's checks fix its defaults at 9600 baud, both limits
        // 500, XON 0x11, XOFF 0x13 and error character 0.
        LineSettings s;
        c.change(s);
        const DeviceControlBlock dcb = BuildDeviceControlBlock(device, s);
        EXPECT_EQ(dcb.Flags, c.flags);
        EXPECT_EQ(dcb.Flags & DcbFlag::fAbortOnError, 0u);
        EXPECT_EQ(dcb.ByteSize, c.byteSize);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.StopBits, c.stopBits);
        EXPECT_EQ(dcb.BaudRate, 9600u);
        EXPECT_EQ(dcb.XonLim, 500);
        EXPECT_EQ(dcb.XoffLim, 500);
        EXPECT_EQ(dcb.XonChar, 0x11);
        EXPECT_EQ(dcb.XoffChar, 0x13);
        EXPECT_EQ(dcb.ErrorChar, 0);
        EXPECT_EQ(dcb.DCBlength, 28u);
        EXPECT_EQ(dcb.wReserved, 5);
        EXPECT_EQ(dcb.EofChar, 0x1A);
        EXPECT_EQ(dcb.EvtChar, 0x7E);
        EXPECT_EQ(dcb.wReserved1, 9);
    }
}

// Nothing is range-checked or rounded. 16550 is not a usual rate and still goes through, and
// limits of 0 and 65535 are copied as they are. The device block is value-initialised here, since
// only the settings' own fields are looked at.
TEST(BuildDeviceControlBlock, NumbersAndCharactersPassUnchecked) {
    LineSettings s;
    s.BaudRate = 16550;
    s.XonLimit = 0;
    s.XoffLimit = 65535;
    s.XonChar = 'Q';
    s.XoffChar = 'S';
    s.ReplacedChar = '?';
    const DeviceControlBlock dcb = BuildDeviceControlBlock({}, s);
    EXPECT_EQ(dcb.BaudRate, 16550u);
    EXPECT_EQ(dcb.XonLim, 0);
    EXPECT_EQ(dcb.XoffLim, 65535);
    EXPECT_EQ(dcb.XonChar, 'Q');
    EXPECT_EQ(dcb.XoffChar, 'S');
    EXPECT_EQ(dcb.ErrorChar, '?');
}

// Runs one read through the filter in place on a copy of the string and keeps the first n bytes,
// the length the filter returns. Reusing the same filter for the next read lets a pending escape
// carry over.
std::string Filtered(RxFilter& f, std::string in, const RxFilter::Options& o) {
    const size_t n = f.Filter(reinterpret_cast<uint8_t*>(in.data()), in.size(), o);
    return in.substr(0, n);
}

// A pseudo-terminal forces CS8 without parity, so the flags are checked here.
TEST(Termios2, LineSettingsGiveTheirFlagsAndReadBack) {
    // Mark and Space need CMSPAR on top of PARENB. Mark shares PARODD with Odd, so CMSPAR alone
    // tells them apart on read-back.
    const struct {
        TParity parity;
        uint32_t flags;
    } parities[] = {
        {TParity::None, 0},
        {TParity::Odd, PARENB | PARODD},
        {TParity::Even, PARENB},
        {TParity::Mark, PARENB | CMSPAR | PARODD},
        {TParity::Space, PARENB | CMSPAR},
    };
    for (const auto& c : parities) {
        SCOPED_TRACE(int(c.parity));
        EXPECT_EQ(ParityFlags(c.parity), c.flags);
        // CS7 and CSTOPB are mixed into the word to show that ParityOf looks only at the parity
        // bits.
        EXPECT_EQ(ParityOf(c.flags | CS7 | CSTOPB), c.parity);
    }
    // A value outside the enum gives no parity bits rather than failing.
    EXPECT_EQ(ParityFlags(static_cast<TParity>(9)), 0u);

    const struct {
        uint8_t bits;
        uint32_t flag;
        uint8_t readBack;
    } sizes[] = {{5, CS5, 5}, {6, CS6, 6}, {7, CS7, 7}, {8, CS8, 8}, {4, CS8, 8}, {9, CS8, 8}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(int(c.bits));
        EXPECT_EQ(CharacterSizeFlag(c.bits), c.flag);
        EXPECT_EQ(DataBitsOf(c.flag | PARENB | CSTOPB), c.readBack);
    }

    // Termios has a single CSTOPB bit, so 1.5 and 2 stop bits map to the same flag.
    EXPECT_EQ(StopBitsFlag(TStopBits::_1), 0u);
    EXPECT_EQ(StopBitsFlag(TStopBits::_1_5), uint32_t(CSTOPB));
    EXPECT_EQ(StopBitsFlag(TStopBits::_2), uint32_t(CSTOPB));
}

// With marks on, the kernel's escapes are undone: FF FF yields one real FF, FF 00 x becomes the
// replacement character, and FF 00 00 (a break) does too. FF followed by any other byte is left as
// it came. In "marks and nulls", 00 FF FF FF 00 x loses the leading null, turns FF FF into FF and
// reads FF 00 x as '?'. The null inside the escape is therefore not stripped first.
TEST(RxFilter, UndoesParityMarksAndStripsNulls) {
    using namespace std::string_literals;
    const RxFilter::Options off;
    const RxFilter::Options marks{true, '?', false};
    const RxFilter::Options strip{false, 0, true};
    const RxFilter::Options both{true, '?', true};
    struct Case {
        const char* name;
        RxFilter::Options options;
        std::vector<std::string> reads; // one escape may be split over reads
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain passes", off, {"a\xFF\0b"s}, "a\xFF\0b"s},
        {"real FF",
         marks,
         {"a\xFF\xFF"s
          "b"},
         "a\xFF"s
         "b"},
        {"error byte",
         marks,
         {"a\xFF\0\x41"s
          "b"},
         "a?b"},
        {"break", marks, {"\xFF\0\0"s}, "?"},
        {"split FF FF",
         marks,
         {"a\xFF"s, "\xFF"s
                    "b"},
         "a\xFF"s
         "b"},
        {"split FF 00 x", marks, {"\xFF"s, "\0"s, "Zc"}, "?c"},
        {"unknown escape kept",
         marks,
         {"\xFF"s
          "A"},
         "\xFF"s
         "A"},
        {"nulls dropped", strip, {"\0a\0\0b\0"s}, "ab"},
        {"marks and nulls", both, {"\0\xFF\xFF\xFF\0x"s}, "\xFF?"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh filter per case, so no half-read escape from the previous case leaks in.
        RxFilter f;
        std::string got;
        for (const std::string& r : c.reads)
            got += Filtered(f, r, c.options);
        EXPECT_EQ(got, c.expected);
    }
}

// Bytes lost in the UART or dropped by the kernel past its buffer (a reader
// held at the receive cap on a line without flow control) are receive errors.
TEST(LineErrorsBetween, CounterChangesGiveErrorBits) {
    // LineCounts is filled positionally. The third field is UART overruns, the fourth kernel
    // buffer overruns and the fifth breaks. The first two give frame and parity errors together in
    // the row that sets both. The sixth and seventh fields give no error bit.
    const struct {
        const char* what;
        LineCounts now;
        uint32_t errors;
    } cases[] = {
        {"nothing new", {}, 0},
        {"UART overrun", {0, 0, 2}, LineError::CE_OVERRUN},
        {"kernel buffer overrun", {0, 0, 0, 7}, LineError::CE_RXOVER},
        {"parity and framing", {1, 3}, LineError::CE_FRAME | LineError::CE_RXPARITY},
        {"break", {0, 0, 0, 0, 1}, LineError::CE_BREAK},
        {"modem counters are no errors", {0, 0, 0, 0, 0, 4, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineErrorsBetween({}, c.now), c.errors) << c.what;
}

} // namespace
} // namespace tarvessa
