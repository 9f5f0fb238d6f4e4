// DTR, RTS, timed line sequences, break and flow control: the pure sequence
// and settings rules, and the component's requests to a recording device.
#include "serial/LineConfig.h"
#include "serial/LineSequence.h"
#include "serial/TComm.h"
#include "serial/TCommInternals.h"
#include "tests/serial/SerialTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tarvessa {
namespace {

using std::chrono::milliseconds;
using test::FakeDevice;
using test::FakeDeviceState;
using test::WaitUntil;
// Both output lines on, the level most pulse cases start from.
constexpr uint32_t kBoth = ModemLine::kDtr | ModemLine::kRts;

// A pulse flips each chosen line from its present level in outputs, holds, then puts it back. In
// the RTS case, RTS starts off, so it goes on for 250 ms and then off. With both lines together,
// the first change has no hold and the hold sits on the second, so both lines move at once. The
// boot-loader row ignores outputs of 0 and uses the 200 ms as its reset hold.
TEST(LineSequence, PulsesTurnEachChosenLineOverAndBack) {
    const LineSignal dtr = LineSignal::Dtr;
    const LineSignal rts = LineSignal::Rts;
    const milliseconds ms100{100};
    // A hold of 0 means the next step follows at once.
    const milliseconds ms0{0};
    struct Case {
        const char* name;
        PulseChoice choice;
        uint32_t outputs;
        std::vector<LineStep> steps;
    } cases[] = {
        {"Arduino reset: DTR off 100 ms",
         {PulseLines::Dtr, PulseOrder::Together, ms100},
         kBoth,
         {{dtr, false, ms100}, {dtr, true, ms0}}},
        {"a line that is off goes on for the pulse",
         {PulseLines::Rts, PulseOrder::DtrFirst, milliseconds(250)},
         ModemLine::kDtr,
         {{rts, true, milliseconds(250)}, {rts, false, ms0}}},
        {"both together",
         {PulseLines::Both, PulseOrder::Together, ms100},
         kBoth,
         {{dtr, false, ms0}, {rts, false, ms100}, {dtr, true, ms0}, {rts, true, ms0}}},
        {"DTR first, then RTS",
         {PulseLines::Both, PulseOrder::DtrFirst, ms100},
         kBoth,
         {{dtr, false, ms100}, {dtr, true, ms0}, {rts, false, ms100}, {rts, true, ms0}}},
        {"RTS first, then DTR, each from its own level",
         {PulseLines::Both, PulseOrder::RtsFirst, ms100},
         ModemLine::kRts,
         {{rts, false, ms100}, {rts, true, ms0}, {dtr, true, ms100}, {dtr, false, ms0}}},
        {"the boot loader with a reset of 200 ms",
         {PulseLines::Esp32BootLoader, PulseOrder::RtsFirst, milliseconds(200)},
         0,
         {{dtr, false, ms0},
          {rts, true, milliseconds(200)},
          {dtr, true, ms0},
          {rts, false, milliseconds(50)},
          {dtr, false, ms0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PulseSequence(c.choice, c.outputs).Steps(), c.steps);
    }
}

// Esp32BootLoader uses a 100 ms reset hold. Length sums the holds, 100 + 50 = 150 ms. A break is
// on for its time, then off.
TEST(LineSequence, BootLoaderAndBreak) {
    const std::vector<LineStep> esp32 = {{LineSignal::Dtr, false, milliseconds(0)},
                                         {LineSignal::Rts, true, milliseconds(100)},
                                         {LineSignal::Dtr, true, milliseconds(0)},
                                         {LineSignal::Rts, false, milliseconds(50)},
                                         {LineSignal::Dtr, false, milliseconds(0)}};
    EXPECT_EQ(LineSequence::Esp32BootLoader().Steps(), esp32);
    EXPECT_EQ(LineSequence::Esp32BootLoader().Length(), milliseconds(150));
    const std::vector<LineStep> brk = {{LineSignal::Break, true, milliseconds(300)},
                                       {LineSignal::Break, false, milliseconds(0)}};
    EXPECT_EQ(LineSequence::Break(milliseconds(300)).Steps(), brk);
}

// All 2 × 3 × 3 = 18 combinations of starting RTS level, first choice and second choice. They
// check that a choice clears the other choices' fields and that FlowControlOf reads the last
// choice back.
TEST(FlowControlSettings, EachChoiceSetsItsFieldsAndClearsTheOthers) {
    for (const TRtsControl rtsBefore : {TRtsControl::RtsEnable, TRtsControl::RtsDisable}) {
        for (const FlowControl from :
             {FlowControl::None, FlowControl::RtsCts, FlowControl::XonXoff}) {
            for (const FlowControl to :
                 {FlowControl::None, FlowControl::RtsCts, FlowControl::XonXoff}) {
                SCOPED_TRACE(testing::Message()
                             << int(rtsBefore) << " " << int(from) << "->" << int(to));
                LineSettings s;
                s.RtsControl = rtsBefore;
                ApplyFlowControl(s, from);
                ApplyFlowControl(s, to);
                EXPECT_EQ(FlowControlOf(s), to);
                EXPECT_EQ(s.Outx_CtsFlow, to == FlowControl::RtsCts);
                EXPECT_EQ(s.Outx_XonXoffFlow, to == FlowControl::XonXoff);
                EXPECT_EQ(s.Inx_XonXoffFlow, to == FlowControl::XonXoff);
                // RTS set off by hand survives any choice but RTS/CTS, which
                // drives RTS and gives it back as on.
                const TRtsControl rtsAfter = to == FlowControl::RtsCts ? TRtsControl::RtsHandshake
                                             : from == FlowControl::RtsCts ? TRtsControl::RtsEnable
                                                                           : rtsBefore;
                EXPECT_EQ(s.RtsControl, rtsAfter);
            }
        }
    }
    // XON/XOFF in one direction only is not recognised as XonXoff and reads back as None.
    LineSettings half;
    half.Outx_XonXoffFlow = true; // one way only
    EXPECT_EQ(FlowControlOf(half), FlowControl::None);
}

// Each test runs a TComm whose opener builds a FakeDevice over one shared state, so the test can
// read what the component asked of the device. HoldByHand stores each hold's length in holds
// instead of waiting. The next steps run only when a test calls EndHold.
class ModemLines : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_shared<FakeDeviceState>();
        // The input lines the fake reports, read back by ModemLines after opening.
        state->modemLines = ModemLine::kCts | ModemLine::kDcd;
        // The opener captures its own copy of the shared pointer, so every device opened,
        // including after a reopen, records into the same state.
        comm.SetDeviceOpener([s = state](const QString&) -> std::unique_ptr<SerialDevice> {
            return std::make_unique<FakeDevice>(s);
        });
        TCommInternals::HoldByHand(comm, &holds);
    }
    // The line requests since the last look, without settings and purges.
    std::vector<std::string> LineCalls() {
        // Keeps only dtr, rts and break calls from index seen onward, then moves seen to the end.
        // Calling it and dropping the result therefore discards everything recorded so far.
        std::vector<std::string> out;
        const auto calls = state->Calls();
        for (size_t i = seen; i < calls.size(); ++i)
            if (calls[i].rfind("dtr", 0) == 0 || calls[i].rfind("rts", 0) == 0 ||
                calls[i].rfind("break", 0) == 0)
                out.push_back(calls[i]);
        seen = calls.size();
        return out;
    }
    // Returns a copy taken under the state's mutex, not a reference into it.
    std::vector<DeviceControlBlock> States() {
        std::lock_guard lock(state->mutex);
        return state->states;
    }
    DeviceControlBlock LastState() {
        std::lock_guard lock(state->mutex);
        return state->states.back();
    }
    // Sets the errno the fake gives for modem-line requests. ENOTTY and EIO lead to different
    // messages in the tests below.
    void Refuse(int err) {
        std::lock_guard lock(state->mutex);
        state->modemError = err;
    }
    using Strings = std::vector<std::string>;

    std::shared_ptr<FakeDeviceState> state;
    TComm comm;
    std::vector<milliseconds> holds;
    // How many recorded calls LineCalls has already handed out or skipped.
    size_t seen = 0;
};

// On a closed port every line request throws the same "not open" error. SetFlow does not throw: it
// records no device call and only stores the choice in the settings, where Flow and Outx_CtsFlow
// read it back.
TEST_F(ModemLines, ClosedPortRefusesEveryLineRequestAndFlowOnlyStores) {
    const auto refused = [](const std::function<void()>& request) {
        try {
            request();
        } catch (const ECommsError& e) {
            return e.Message();
        }
        return QString();
    };
    const QString notOpen = QStringLiteral("This serial port is not open");
    EXPECT_EQ(refused([&] { comm.SetDtr(false); }), notOpen);
    EXPECT_EQ(refused([&] { comm.SetRts(false); }), notOpen);
    EXPECT_EQ(refused([&] { (void)comm.ModemLines(); }), notOpen);
    EXPECT_EQ(refused([&] { comm.SendBreak(milliseconds(250)); }), notOpen);
    comm.SetFlow(FlowControl::RtsCts);
    EXPECT_TRUE(state->Calls().empty());
    EXPECT_EQ(comm.Flow(), FlowControl::RtsCts);
    EXPECT_TRUE(comm.Outx_CtsFlow());
}

// Hand-set levels are stored as DtrControl and RtsControl. SetBaudRate writes a whole new block,
// and a reopen writes one too. Both must keep DTR off instead of going back to the default enable.
TEST_F(ModemLines, HandSetLevelsReachTheDeviceAndSurviveLiveSettingsAndReopen) {
    comm.OpenPort();
    EXPECT_EQ(comm.ModemLines(), ModemLine::kCts | ModemLine::kDcd);
    comm.SetDtr(false);
    comm.SetRts(false);
    comm.SetRts(true);
    EXPECT_EQ(LineCalls(), (Strings{"dtr:off", "rts:off", "rts:on"}));
    EXPECT_EQ(comm.ModemLines(), ModemLine::kRts | ModemLine::kCts | ModemLine::kDcd);
    EXPECT_EQ(comm.DtrControl(), TDtrControl::DtrDisable);

    // A live setting rewrites the whole block: DTR must stay off in it.
    comm.SetBaudRate(115200);
    // Extracts the DTR control value from the last block the fake received.
    const auto dtrField = [&] {
        return (LastState().Flags & DcbFlag::fDtrControlMask) >> DcbFlag::fDtrControlShift;
    };
    EXPECT_EQ(dtrField(), DcbControl::DTR_CONTROL_DISABLE);
    comm.ClosePort();
    comm.OpenPort();
    EXPECT_EQ(dtrField(), DcbControl::DTR_CONTROL_DISABLE);
}

// Choosing RTS/CTS while open writes exactly one block. RTS then belongs to the handshake, so
// SetRts and any sequence are refused before anything reaches the device. Switching to XON/XOFF
// sets both X flags, clears CTS, and again costs one block (before + 2).
TEST_F(ModemLines, FlowChosenWhileOpenIsAppliedInOneSettingAndRtsFollowsIt) {
    comm.OpenPort();
    const size_t before = States().size();
    comm.SetFlow(FlowControl::RtsCts);
    ASSERT_EQ(States().size(), before + 1);
    const DeviceControlBlock dcb = LastState();
    EXPECT_TRUE(dcb.Flags & DcbFlag::fOutxCtsFlow);
    EXPECT_EQ((dcb.Flags & DcbFlag::fRtsControlMask) >> DcbFlag::fRtsControlShift,
              DcbControl::RTS_CONTROL_HANDSHAKE);
    // Drops earlier calls so that the emptiness check below sees only what the refused requests
    // sent.
    LineCalls();
    EXPECT_THROW(comm.SetRts(false), ECommsError);
    EXPECT_THROW(comm.RunLineSequence(LineSequence::Esp32BootLoader()), ECommsError);
    EXPECT_TRUE(LineCalls().empty());
    comm.SetDtr(false); // DTR is still the user's
    comm.SetFlow(FlowControl::XonXoff);
    EXPECT_EQ(LastState().Flags & (DcbFlag::fOutX | DcbFlag::fInX | DcbFlag::fOutxCtsFlow),
              DcbFlag::fOutX | DcbFlag::fInX);
    EXPECT_EQ(States().size(), before + 2);
}

// Steps run immediately up to the first one with a hold. Each EndHold runs on to the next hold:
// dtr off and rts on, then 100 ms; dtr on and rts off, then 50 ms; dtr off. The end callback is
// called once, with an empty string for success. While the sequence runs, a break is refused. The
// final levels are stored as the settings, so a reopen does not put the chip back into reset.
TEST_F(ModemLines, SequenceRunsInOrderWithItsHoldsAndLeavesTheLinesAsSet) {
    comm.OpenPort();
    LineCalls();
    std::vector<QString> ends;
    comm.RunLineSequence(LineSequence::Esp32BootLoader(),
                         [&](const QString& failure) { ends.push_back(failure); });
    EXPECT_EQ(LineCalls(), (Strings{"dtr:off", "rts:on"}));
    EXPECT_EQ(holds, (std::vector<milliseconds>{milliseconds(100)}));
    EXPECT_TRUE(comm.LineSequenceRunning());
    EXPECT_THROW(comm.SendBreak(milliseconds(250)), ECommsError); // one at a time
    TCommInternals::EndHold(comm);
    EXPECT_EQ(LineCalls(), (Strings{"dtr:on", "rts:off"}));
    EXPECT_EQ(holds, (std::vector<milliseconds>{milliseconds(100), milliseconds(50)}));
    EXPECT_TRUE(ends.empty());
    TCommInternals::EndHold(comm);
    EXPECT_EQ(LineCalls(), (Strings{"dtr:off"}));
    EXPECT_EQ(ends, (std::vector<QString>{QString()}));
    EXPECT_FALSE(comm.LineSequenceRunning());
    // The chip runs with both lines off; a reopen must not put it in reset.
    EXPECT_EQ(comm.DtrControl(), TDtrControl::DtrDisable);
    EXPECT_EQ(comm.RtsControl(), TRtsControl::RtsDisable);
}

// ENOTTY reads as a port without modem lines, with a detail naming the line. A sequence refused at
// its first step leaves nothing running, and DtrControl stays Enable because a refused change is
// not stored. EIO gives a different message. In both cases the port stays open and written bytes
// still reach the fake's peer descriptor.
TEST_F(ModemLines, DeviceWithoutModemLinesRefusesClearlyAndStaysOpen) {
    comm.OpenPort();
    Refuse(ENOTTY);
    const auto message = [](const std::function<void()>& request) {
        try {
            request();
        } catch (const ECommsError& e) {
            return e.Message() + QLatin1Char('|') + e.Detail();
        }
        return QStringLiteral("accepted");
    };
    const QString noLines = QStringLiteral("This serial port has no modem lines|");
    EXPECT_TRUE(message([&] { comm.SetDtr(false); }).startsWith(noLines + "DTR: "));
    EXPECT_TRUE(message([&] { (void)comm.ModemLines(); }).startsWith(noLines));
    EXPECT_TRUE(
        message([&] { comm.RunLineSequence(PulseSequence({}, kBoth)); }).startsWith(noLines));
    EXPECT_FALSE(comm.LineSequenceRunning());
    EXPECT_EQ(comm.DtrControl(), TDtrControl::DtrEnable); // nothing stored
    Refuse(EIO);
    EXPECT_TRUE(message([&] {
                    comm.SetRts(false);
                }).startsWith(QStringLiteral("The serial port refused the line change|RTS: ")));
    EXPECT_TRUE(comm.IsOpen());
    const std::string sent = "still here";
    ASSERT_TRUE(comm.WriteBytes(sent.data(), uint16_t(sent.size())));
    std::string got;
    // Polls reads from the peer until the written bytes have arrived, since the port writes them
    // on its own thread.
    ASSERT_TRUE(WaitUntil([&] {
        char buf[64];
        const ssize_t n = ::read(state->peer.get(), buf, sizeof buf);
        if (n > 0)
            got.append(buf, size_t(n));
        return got == sent;
    }));
}

// Refusal is switched on after the break step was sent. When the hold ends, the DTR step fails:
// the fake still records "dtr:off", then the sequence takes the break off and ends. The callback
// gets a failure text that holds the message and "(DTR: ".
TEST_F(ModemLines, RefusalInTheMiddleEndsTheSequenceAndTakesTheBreakOff) {
    comm.OpenPort();
    LineSequence s;
    s.Add(LineSignal::Break, true, milliseconds(250)).Add(LineSignal::Dtr, false);
    QString failure = QStringLiteral("not called");
    comm.RunLineSequence(s, [&](const QString& f) { failure = f; });
    Refuse(ENOTTY);
    LineCalls();
    TCommInternals::EndHold(comm);
    EXPECT_EQ(LineCalls(), (Strings{"dtr:off", "break:off"}));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("This serial port has no modem lines (DTR: ")));
    EXPECT_FALSE(comm.LineSequenceRunning());
}

// Closing takes the break off before the receive purge that comes with stopping the threads, and
// does not call the end callback. After a reopen, ending the old hold sends nothing and calls
// nothing.
TEST_F(ModemLines, ClosingDuringABreakTakesItOffFirstAndEndsQuietly) {
    comm.OpenPort();
    bool called = false;
    comm.SendBreak(milliseconds(500), [&](const QString&) { called = true; });
    EXPECT_EQ(LineCalls(), (Strings{"break:on"}));
    comm.ClosePort();
    const auto calls = state->Calls();
    const auto off = std::find(calls.begin(), calls.end(), "break:off");
    ASSERT_NE(off, calls.end());
    EXPECT_EQ(std::find(calls.begin(), off,
                        "purge:" + std::to_string(Purge::PURGE_RXABORT | Purge::PURGE_RXCLEAR)),
              off); // before the threads stop
    EXPECT_FALSE(comm.LineSequenceRunning());
    LineCalls();
    comm.OpenPort();
    TCommInternals::EndHold(comm); // a stale hold runs nothing
    EXPECT_FALSE(called);
    EXPECT_EQ(LineCalls(), Strings{});
}

// Each push is one line event. When its third field is true, an OnModemLinesChange with the line
// bits follows the OnModemStateChange for the described event. A push with no described event
// gives only the lines call, and a false third field gives none.
TEST_F(ModemLines, InputLineChangesArriveAsTheirOwnEventAfterTheDescribedOne) {
    std::vector<std::string> seen;
    comm.OnModemStateChange = [&](TComm*, uint32_t m) {
        seen.push_back("modem " + std::to_string(m));
    };
    comm.OnModemLinesChange = [&](TComm* sender, uint32_t lines) {
        EXPECT_EQ(sender, &comm);
        seen.push_back("lines " + std::to_string(lines));
    };
    comm.OpenPort();
    state->Push(LineEventStatus::Ok, {0, kModemEventCarrier, true, ModemLine::kCts});
    state->Push(LineEventStatus::Ok, {0, 0, true, ModemLine::kDsr | ModemLine::kRi});
    state->Push(LineEventStatus::Ok, {0, kModemEventRing, false, 0});
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 4; }));
    // Waits a little longer after four events so that a fifth, unexpected one would make the exact
    // comparison fail.
    test::SpinFor(30);
    EXPECT_EQ(seen, (std::vector<std::string>{"modem 8", "lines 4", "lines 40", "modem 4"}));
}

// A null holds vector gives the holds back to a timer. The 1 ms break then ends without EndHold,
// and its callback gets an empty string.
TEST_F(ModemLines, TimerEndsTheHoldOnTheOwnersThread) {
    TCommInternals::HoldByHand(comm, nullptr);
    comm.OpenPort();
    bool ended = false;
    comm.SendBreak(milliseconds(1), [&](const QString& f) { ended = f.isEmpty(); });
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_EQ(LineCalls(), (Strings{"break:on", "break:off"}));
}

} // namespace
} // namespace tarvessa
