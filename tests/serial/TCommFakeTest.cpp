// The component against a recording double of the device: settings, the
// open-failure undo, line events and the notification handler.
#include "serial/TComm.h"
#include "serial/TCommInternals.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestMain.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace tarvessa {
namespace {

using test::FakeDevice;
using test::FakeDeviceState;
using test::WaitUntil;

class TCommFake : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_shared<FakeDeviceState>();
        state->fromDevice.EofChar = 0x1A;
        state->fromDevice.EvtChar = 0x7E;
        state->fromDevice.Flags = DcbFlag::fAbortOnError | DcbFlag::fBinary;
        comm.SetDeviceOpener([s = state](const QString&) -> std::unique_ptr<SerialDevice> {
            return std::make_unique<FakeDevice>(s);
        });
    }
    std::vector<DeviceControlBlock> States() {
        std::lock_guard lock(state->mutex);
        return state->states;
    }
    std::vector<CommTimeouts> Timeouts() {
        std::lock_guard lock(state->mutex);
        return state->timeouts;
    }
    ReceiveQueueStats Queue() const { return TCommInternals::ReceiveQueue(comm); }
    void InjectOpenFault(TCommInternals::OpenFault fault) {
        TCommInternals::InjectOpenFault(comm, fault);
    }

    std::shared_ptr<FakeDeviceState> state;
    TComm comm;
};

TEST(TCommDefaults, FreshComponent) {
    TComm c;
    EXPECT_EQ(c.CommName(), QStringLiteral("COM1"));
    EXPECT_EQ(c.BaudRate(), 9600u);
    EXPECT_EQ(c.ByteSize(), TByteSize::_8);
    EXPECT_EQ(c.Parity(), TParity::None);
    EXPECT_EQ(c.StopBits(), TStopBits::_1);
    EXPECT_EQ(c.DtrControl(), TDtrControl::DtrEnable);
    EXPECT_EQ(c.RtsControl(), TRtsControl::RtsEnable);
    EXPECT_TRUE(c.TxContinueOnXoff());
    EXPECT_FALSE(c.ParityCheck() || c.Outx_CtsFlow() || c.Outx_DsrFlow() || c.DsrSensitivity() ||
                 c.Outx_XonXoffFlow() || c.Inx_XonXoffFlow() || c.ReplaceWhenParityError() ||
                 c.IgnoreNullChar());
    EXPECT_EQ(c.XonLimit(), 500);
    EXPECT_EQ(c.XoffLimit(), 500);
    EXPECT_EQ(c.XonChar(), 0x11);
    EXPECT_EQ(c.XoffChar(), 0x13);
    EXPECT_EQ(c.ReplacedChar(), 0);
    EXPECT_EQ(c.Timeouts(), (CommTimeouts{100, 0, 0, 0, 0}));
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(c.OnReceiveData || c.OnReceiveError || c.OnModemStateChange || c.OnRequestHangup ||
                 c.OnSendDataEmpty);
}

TEST_F(TCommFake, ClosedSettersOnlyStoreAndOpenAppliesTimeoutsThenLine) {
    comm.SetBaudRate(19200);
    comm.SetReadIntervalTimeout(50);
    comm.SetParity(TParity::Even);
    EXPECT_TRUE(state->Calls().empty());
    EXPECT_EQ(comm.BaudRate(), 19200u);

    comm.OpenPort();
    EXPECT_EQ(state->Calls(), (std::vector<std::string>{"purge:15", "timeouts", "state"}));
    const DeviceControlBlock dcb = States().back();
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.Parity, 2);
    EXPECT_EQ(dcb.Flags, 0x1091u); // the device's abort-on-error is gone
    EXPECT_EQ(dcb.EofChar, 0x1A);
    EXPECT_EQ(dcb.EvtChar, 0x7E);
    EXPECT_EQ(Timeouts().back(), (CommTimeouts{50, 0, 0, 0, 0}));
    comm.ClosePort();
}

TEST_F(TCommFake, OpenSettersApplyOnlyRealChanges) {
    comm.OpenPort();
    const size_t states = States().size();
    const size_t timeouts = Timeouts().size();

    // Same values: nothing is applied.
    comm.SetBaudRate(9600);
    comm.SetByteSize(TByteSize::_8);
    comm.SetXonChar(0x11);
    comm.SetReadIntervalTimeout(100);
    EXPECT_EQ(States().size(), states);
    EXPECT_EQ(Timeouts().size(), timeouts);

    // Stores-only: Parity and CommName wait for the next open or line change.
    comm.SetParity(TParity::Odd);
    comm.SetCommName(QStringLiteral("COM7"));
    EXPECT_EQ(States().size(), states);
    EXPECT_EQ(comm.CommName(), QStringLiteral("COM7"));

    // A line change applies the whole block, with the stored parity.
    comm.SetStopBits(TStopBits::_2);
    ASSERT_EQ(States().size(), states + 1);
    EXPECT_EQ(States().back().Parity, 1);
    EXPECT_EQ(States().back().StopBits, 2);

    comm.SetDtrControl(TDtrControl::DtrDisable);
    EXPECT_EQ(States().back().Flags & DcbFlag::fDtrControlMask, 0u);
    comm.SetRtsControl(TRtsControl::RtsTransmissionAvailable);
    EXPECT_EQ(States().back().Flags & DcbFlag::fRtsControlMask, DcbFlag::fRtsControlMask);
    EXPECT_EQ(States().size(), states + 3);

    // Any time-out change sets all five.
    comm.SetWriteTotalTimeoutConstant(7);
    ASSERT_EQ(Timeouts().size(), timeouts + 1);
    EXPECT_EQ(Timeouts().back(), (CommTimeouts{100, 0, 0, 0, 7}));
    comm.ClosePort();

    // Closing changes no setting.
    EXPECT_EQ(comm.StopBits(), TStopBits::_2);
    EXPECT_EQ(comm.WriteTotalTimeoutConstant(), 7u);
}

TEST_F(TCommFake, FailedOpenUndoesEverythingAndLeavesComponentReusable) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
        bool deviceOpened;
    };
    using Fault = TCommInternals::OpenFault;
    const std::vector<Case> cases = {
        {"queues refused", [&] { state->refuseQueues = true; },
         QStringLiteral("Cannot setup comm buffer"), true},
        {"no shutdown event", [&] { InjectOpenFault(Fault::ShutdownEvent); },
         QStringLiteral("Unable to create event"), true},
        {"no reader", [&] { InjectOpenFault(Fault::ReadThread); },
         QStringLiteral("Unable to create read thread"), true},
        {"no writer", [&] { InjectOpenFault(Fault::WriteThread); },
         QStringLiteral("Unable to create write thread"), true},
        {"opener refuses",
         [&] {
             comm.SetDeviceOpener([](const QString&) -> std::unique_ptr<SerialDevice> {
                 throw ECommsError(QStringLiteral("Error opening serial port"));
             });
         },
         QStringLiteral("Error opening serial port"), false},
    };
    comm.OpenPort(); // warm-up: lazily started helper threads (the sanitizer's) stay
    comm.ClosePort();
    test::SpinFor(20);
    const int threads = test::ThreadCount();
    const int fds = test::OpenFdCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        comm.OnSendDataEmpty = [](TComm*) { ADD_FAILURE() << "a thread ran"; };
        try {
            comm.OpenPort();
            ADD_FAILURE() << "no error";
        } catch (const ECommsError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(state->opened, c.deviceOpened ? 1 : 0);
        EXPECT_EQ(state->closed, state->opened);
        EXPECT_EQ(test::SettledThreadCount(threads), threads);
        EXPECT_FALSE(comm.WriteBytes("x", 1));
        test::SpinFor(20);

        // Reusable: the next open works.
        comm.OnSendDataEmpty = nullptr;
        InjectOpenFault(Fault::None);
        state->refuseQueues = false;
        SetUp();
        comm.OpenPort();
        EXPECT_TRUE(comm.IsOpen());
        comm.ClosePort();
        EXPECT_EQ(test::SettledThreadCount(threads), threads);
        test::SpinFor(20); // its notifications belong to this round
    }
    // The double of the last round holds as many descriptors as the warm-up's.
    EXPECT_EQ(test::OpenFdCount(), fds);
}

// A rate of 0 would hang up the line: refused by OpenPort (nothing is opened)
// and by a change while open (nothing is applied, the rate stays).
TEST_F(TCommFake, RateZeroNeverReachesTheDevice) {
    auto expectRefused = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const ECommsError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid baud rate"));
            EXPECT_FALSE(e.Detail().isEmpty());
        }
    };
    comm.SetBaudRate(0); // closed: stored only
    EXPECT_EQ(comm.BaudRate(), 0u);
    expectRefused([&] { comm.OpenPort(); });
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(state->opened, 0);

    comm.SetBaudRate(19200);
    comm.OpenPort();
    const size_t states = States().size();
    expectRefused([&] { comm.SetBaudRate(0); });
    EXPECT_EQ(comm.BaudRate(), 19200u);
    EXPECT_EQ(States().size(), states);
    EXPECT_TRUE(comm.IsOpen());

    // The port goes on as before; later line changes carry the kept rate.
    comm.SetStopBits(TStopBits::_2);
    EXPECT_EQ(States().back().BaudRate, 19200u);
    std::string got;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        got.append(static_cast<const char*>(b), n);
    };
    ASSERT_EQ(::write(state->peer.get(), "ok", 2), 2);
    EXPECT_TRUE(WaitUntil([&] { return got == "ok"; }));
    comm.ClosePort();
}

TEST_F(TCommFake, AlreadyOpenedLeavesThePortWorking) {
    comm.OpenPort();
    try {
        comm.OpenPort();
        FAIL() << "no error";
    } catch (const ECommsError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("This serial port already opened"));
    }
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_EQ(state->opened, 1);
    std::string got;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        got.append(static_cast<const char*>(b), n);
    };
    ASSERT_EQ(::write(state->peer.get(), "ok", 2), 2);
    EXPECT_TRUE(WaitUntil([&] { return got == "ok"; }));
    comm.ClosePort();
    comm.ClosePort(); // twice is harmless
    EXPECT_FALSE(comm.IsOpen());
}

// What waits for the line is the writer's queue and the device's own; what
// the peer has read has left.
TEST_F(TCommFake, OutputWaitingCountsWhatHasNotLeftThePort) {
    EXPECT_FALSE(comm.OutputWaiting()); // closed
    comm.OpenPort();
    const std::string bytes(1000, 'x');
    ASSERT_TRUE(comm.WriteBytes(bytes.data(), 700));
    ASSERT_TRUE(comm.WriteBytes(bytes.data(), 300));
    EXPECT_EQ(comm.Accepted(), 1000u);
    // Nobody reads the peer: all of it is somewhere on its way (a byte the
    // writer is moving may be counted twice for a moment, never missed).
    EXPECT_GE(comm.OutputWaiting().value_or(0), 1000u);
    const auto inDevice = [&] {
        int n = 0;
        return ::ioctl(state->peer.get(), FIONREAD, &n) == 0 ? n : -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return inDevice() == 1000; })); // the writer's queue is empty
    EXPECT_EQ(comm.OutputWaiting(), 1000u);
    char buf[400];
    ASSERT_EQ(::read(state->peer.get(), buf, sizeof buf), 400);
    EXPECT_EQ(comm.OutputWaiting(), 600u);
    {
        std::lock_guard lock(state->mutex);
        state->outputQueueUnknown = true;
    }
    EXPECT_FALSE(comm.OutputWaiting());
    comm.ClosePort();
    EXPECT_FALSE(comm.OutputWaiting());
    EXPECT_EQ(comm.Accepted(), 1000u);
}

TEST_F(TCommFake, LineEventsErrorBeforeModemAndBitsCombined) {
    std::vector<std::string> seen;
    comm.OnReceiveError = [&](TComm* s, uint32_t m) {
        EXPECT_EQ(s, &comm);
        seen.push_back("error " + std::to_string(m));
    };
    comm.OnModemStateChange = [&](TComm*, uint32_t m) {
        seen.push_back("modem " + std::to_string(m));
    };
    comm.OnRequestHangup = [&](TComm*) { seen.push_back("hangup"); };
    comm.OpenPort();
    state->Push(LineEventStatus::Ok, {LineError::CE_FRAME | LineError::CE_OVERRUN, 8});
    state->Push(LineEventStatus::Ok, {0, kModemEventCarrier | kModemEventRing});
    state->Push(LineEventStatus::Ok, {LineError::CE_BREAK, 0});
    state->Push(LineEventStatus::Ok, {}); // nothing happened: nothing posted
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 4; }));
    test::SpinFor(30);
    EXPECT_EQ(seen, (std::vector<std::string>{"error 10", "modem 8", "modem 12", "error 16"}));

    // A device without line events is no failure; a failing query ends the
    // reader with one hang-up request.
    seen.clear();
    state->Push(LineEventStatus::Failed, {}, EPROTO);
    ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
    test::SpinFor(30);
    EXPECT_EQ(seen, (std::vector<std::string>{"hangup"}));
    comm.ClosePort();

    seen.clear();
    comm.OpenPort();
    state->Push(LineEventStatus::Unsupported);
    state->Push(LineEventStatus::Ok, {LineError::CE_FRAME, 0}); // never asked for again
    std::string got;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        got.append(static_cast<const char*>(b), n);
    };
    test::SpinFor(30);
    ASSERT_EQ(::write(state->peer.get(), "still reading", 13), 13);
    EXPECT_TRUE(WaitUntil([&] { return got == "still reading"; }));
    EXPECT_TRUE(seen.empty());
    comm.ClosePort();
}

TEST_F(TCommFake, BlocksAreReleasedWithoutHandlerAndWhenHandlerThrows) {
    test::ReportedErrors().clear();
    comm.OpenPort();
    ASSERT_EQ(::write(state->peer.get(), "one", 3), 3);
    ASSERT_TRUE(WaitUntil([&] { return Queue().peakBlocks >= 1; }));
    EXPECT_TRUE(WaitUntil([&] { return Queue().pendingBlocks == 0; }));

    int calls = 0;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        ++calls;
        EXPECT_EQ(std::string(static_cast<const char*>(b), n), "two");
        EXPECT_EQ(Queue().pendingBlocks, 1u); // alive during the call
        throw std::runtime_error("handler failed");
    };
    ASSERT_EQ(::write(state->peer.get(), "two", 3), 3);
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
    EXPECT_EQ(Queue().pendingBlocks, 0u);
    EXPECT_EQ(Queue().pendingBytes, 0u);
    ASSERT_EQ(test::ReportedErrors().size(), 1u);
    EXPECT_EQ(test::ReportedErrors()[0].text, QStringLiteral("handler failed."));
    comm.ClosePort();
}

TEST_F(TCommFake, NotificationsPostedBeforeCloseArriveAfterIt) {
    comm.OpenPort();
    // Nobody runs the event loop: the block stays queued across ClosePort.
    ASSERT_EQ(::write(state->peer.get(), "late", 4), 4);
    for (int i = 0; i < 5000 && Queue().pendingBlocks == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Queue().pendingBlocks, 1u);
    std::string got;
    bool closedDuringCall = false;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        got.append(static_cast<const char*>(b), n);
        closedDuringCall = !comm.IsOpen();
    };
    comm.ClosePort();
    ASSERT_TRUE(WaitUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "late");
    EXPECT_TRUE(closedDuringCall);
}

// Waits without running the event loop until n blocks are queued for the owner.
bool QueuedBlocks(TComm& comm, uint64_t n) {
    for (int i = 0; i < 10000 && TCommInternals::ReceiveQueue(comm).pendingBlocks < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return TCommInternals::ReceiveQueue(comm).pendingBlocks >= n;
}

// A handler that runs a nested event loop (a modal box) is not entered again
// while it runs: the blocks that come meanwhile wait and follow in order,
// while the nested loop still serves everything else.
TEST_F(TCommFake, NestedEventLoopInAHandlerKeepsTheOrderAndIsNotReentered) {
    std::string got;
    int depth = 0, deepest = 0, nestedTimers = 0;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t n) {
        deepest = std::max(deepest, ++depth);
        got.append(static_cast<const char*>(b), n);
        if (got.size() == 2048) {
            EXPECT_TRUE(QueuedBlocks(comm, 5)); // this one and four more
            QEventLoop modal;
            QTimer::singleShot(0, [&] { ++nestedTimers; });
            QTimer::singleShot(50, &modal, &QEventLoop::quit);
            modal.exec();
        }
        --depth;
    };
    comm.OpenPort();
    std::string sent;
    for (char c : std::string("ABCDE"))
        sent += std::string(2048, c); // full blocks end at once, whatever the timing
    ASSERT_EQ(::write(state->peer.get(), sent.data(), sent.size()), ssize_t(sent.size()));
    ASSERT_TRUE(WaitUntil([&] { return got.size() == sent.size(); }));
    EXPECT_EQ(got, sent);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(nestedTimers, 1);
    comm.ClosePort();
}

// A backlog is handled in turns: after a turn the event loop delivers what
// was posted meanwhile (input, painting) before the next blocks.
TEST_F(TCommFake, BacklogYieldsToTheEventLoopBetweenTurns) {
    std::vector<char> order;
    comm.OnReceiveData = [&](TComm*, const void* b, uint16_t) {
        order.push_back(*static_cast<const char*>(b));
        // Longer than a turn: every block is a turn of its own.
        std::this_thread::sleep_for(CommNotifier::kTurn + std::chrono::milliseconds(1));
    };
    comm.OpenPort();
    std::string sent;
    for (char c : std::string("ABCD"))
        sent += std::string(2048, c);
    ASSERT_EQ(::write(state->peer.get(), sent.data(), sent.size()), ssize_t(sent.size()));
    ASSERT_TRUE(QueuedBlocks(comm, 4));
    QMetaObject::invokeMethod(
        &comm, [&] { order.push_back('*'); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(std::string(order.begin(), order.end()), "A*BCD");
    comm.ClosePort();
}

TEST_F(TCommFake, DestroyingAnOpenComponentEndsItsThreads) {
    comm.OpenPort(); // warm-up, as above
    comm.ClosePort();
    test::SpinFor(20);
    const int threads = test::ThreadCount();
    {
        TComm local;
        local.SetDeviceOpener([s = state](const QString&) -> std::unique_ptr<SerialDevice> {
            return std::make_unique<FakeDevice>(s);
        });
        local.OpenPort();
        ASSERT_TRUE(local.WriteBytes("abc", 3));
        ::write(state->peer.get(), "xyz", 3);
    }
    EXPECT_EQ(state->opened, 2);
    EXPECT_EQ(state->closed, 2);
    EXPECT_EQ(test::SettledThreadCount(threads), threads);
    test::SpinFor(20); // queued notifications of the dead component are gone with it
}

} // namespace
} // namespace tarvessa
