// The device goes away while the port is open, and comes back: the real
// window on pseudo-terminals reached through a link that vanishes and
// returns, as a USB adapter's node does; the watch and its identity rules
// on their own.
#include "common/Beep.h"
#include "terminal/port/DeviceWatch.h"
#include "tests/terminal/window/SimulatorProcess.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

// Generous: the tests wait for conditions, and only a failure waits this long.
constexpr int Patience = 15000;

// A device node at a fixed path: a link to a fresh pseudo-terminal. Unplug
// hangs the line up and removes the node; PlugIn brings a new one.
class LinkedDevice {
public:
    LinkedDevice() : link_(dir_.path() + QStringLiteral("/ttyLINK")) { PlugIn(); }

    const QString& path() const { return link_; }
    QString dir() const { return dir_.path(); }
    Pty& pty() { return *pty_; }

    void PlugIn() {
        pty_ = std::make_unique<Pty>();
        ASSERT_TRUE(QFile::link(pty_->path(), link_));
    }
    void Unplug() {
        pty_->CloseMaster();
        ASSERT_TRUE(QFile::remove(link_));
        pty_.reset();
    }

private:
    QTemporaryDir dir_;
    QString link_;
    std::unique_ptr<Pty> pty_;
};

struct DeviceLoss : WindowFixture {
    // COM1 is the given path.
    void useAsCom1(const QString& path) {
        qputenv("TARVESSA_PORTS", (path + ":" + com2.path()).toLocal8Bit());
    }
    bool waitForLossNotice() {
        return WaitUntil([&] { return noticeText().startsWith("设备已断开："); }, Patience);
    }
    // The closed row; while the window waits for the device, Close COM
    // stays available to end the wait.
    void expectClosedRow(bool waiting) {
        EXPECT_FALSE(form->PortOpened);
        EXPECT_TRUE(form->Button10->isEnabled());
        EXPECT_EQ(form->Button11->isEnabled(), waiting);
        EXPECT_EQ(form->Button6->text(), "About");
        EXPECT_FALSE(form->Comm1->IsOpen());
        EXPECT_EQ(form->WaitingForDevice(), waiting);
    }
};

const QString IoError = QString::fromLocal8Bit(std::strerror(EIO));

} // namespace

// The whole story with the simulator: gone (killed, its link left behind),
// the window closed and saying so, back (a new simulator on the same link),
// the port open again with the settings in the boxes and the mode it had.
TEST_F(DeviceLoss, SimulatorGoesAndComesBack) {
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ttySIM");
    auto sim = std::make_unique<Simulator>(link, QStringList{QStringLiteral("echo")});
    useAsCom1(link);
    openDefault();
    click(form->Button6); // hexadecimal mode
    ASSERT_EQ(form->Button6->text(), "COM-16");

    const int beeps = BeepCount();
    sim->Kill();
    ASSERT_TRUE(waitForLossNotice());
    EXPECT_EQ(noticeTitle(), "注意！");
    EXPECT_EQ(noticeText(), QStringLiteral("设备已断开：%1（%2）").arg(link, IoError));
    expectClosedRow(true);
    EXPECT_EQ(BeepCount(), beeps) << "nothing the user did";

    // Meanwhile: a send is refused as on any closed port; a new rate waits in
    // its box for the next opening.
    click(form->Button12);
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_EQ(noticeText(), "串口还没打开！");
    pick(form->ComboBox2, 17, &TForm1::ComboBox2Change); // 9600
    EXPECT_FALSE(form->Comm1->IsOpen());

    const int beepsBeforeReturn = BeepCount();
    sim = std::make_unique<Simulator>(link, QStringList{QStringLiteral("echo")});
    ASSERT_TRUE(WaitUntil([&] { return form->PortOpened; }, Patience));
    EXPECT_EQ(noticeTitle(), "注意！");
    EXPECT_EQ(noticeText(), QStringLiteral("设备已恢复，串口已重新打开：%1").arg(link));
    EXPECT_FALSE(form->Button10->isEnabled());
    EXPECT_TRUE(form->Button11->isEnabled());
    EXPECT_EQ(form->Button6->text(), "COM-16");
    EXPECT_TRUE(form->Comm1->IsOpen());
    EXPECT_EQ(form->Comm1->BaudRate(), 9600u);
    EXPECT_FALSE(form->WaitingForDevice());
    EXPECT_EQ(BeepCount(), beepsBeforeReturn);

    // A send reaches the device, whose echo comes back.
    form->Edit4->setText("4154");
    click(form->Button12);
    EXPECT_TRUE(WaitUntil([&] { return form->Edit5->text() == "4154"; }, Patience))
        << form->Edit5->text().toStdString();
    EXPECT_TRUE(ReportedErrors().empty());
}

// Sends after the return reach the new device; the reader and the writer
// may both ask for hang-up, and only the first request counts.
TEST_F(DeviceLoss, LinkVanishesAndReturns) {
    LinkedDevice device;
    useAsCom1(device.path());
    openDefault();

    device.Unplug();
    ASSERT_TRUE(waitForLossNotice());
    form->Comm1RequestHangup(form->Comm1); // a second request
    EXPECT_EQ(noticeText(), QStringLiteral("设备已断开：%1（%2）").arg(device.path(), IoError));
    expectClosedRow(true);

    device.PlugIn();
    ASSERT_TRUE(WaitUntil([&] { return form->PortOpened; }, Patience));
    EXPECT_EQ(form->Button6->text(), "COM-10");
    form->Edit4->setText("AT");
    click(form->Button12);
    EXPECT_EQ(Receive(device.pty(), 2, Patience), Bytes("AT"));
    device.pty().Send("OK");
    EXPECT_TRUE(WaitUntil([&] { return form->Edit5->text() == "OK"; }, Patience));
    EXPECT_TRUE(ReportedErrors().empty());
}

// What the user does while the window waits ends the wait: the device that
// comes back afterwards is left alone.
TEST_F(DeviceLoss, UserActionsEndTheWait) {
    const struct {
        const char* what;
        std::function<void(DeviceLoss&)> act;
        const char* notice; // the action's own notice, or null
        size_t errors;      // error reports of the action
    } cases[] = {
        {"Close COM", [](DeviceLoss& t) { t.click(t.form->Button11); }, "串口关闭成功！", 0},
        // The device is away, so the opening fails as it would for any
        // missing device.
        {"Open COM", [](DeviceLoss& t) { t.click(t.form->Button10); }, nullptr, 1},
        {"another port chosen",
         [](DeviceLoss& t) { t.pick(t.form->ComboBox1, 1, &TForm1::ComboBox1Change); }, nullptr, 0},
        {"Exit", [](DeviceLoss& t) { t.click(t.form->Button9); }, nullptr, 0},
    };
    LinkedDevice device;
    useAsCom1(device.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->ComboBox1->setCurrentIndex(0);
        openDefault();
        device.Unplug();
        ASSERT_TRUE(waitForLossNotice());
        ReportedErrors().clear();

        c.act(*this);
        if (c.notice) {
            EXPECT_EQ(noticeText(), QString::fromUtf8(c.notice));
        }
        EXPECT_EQ(ReportedErrors().size(), c.errors);
        expectClosedRow(false);

        device.PlugIn();
        SpinFor(1000);
        EXPECT_FALSE(form->Comm1->IsOpen());
        EXPECT_FALSE(form->PortOpened);
    }
}

// A device that is back but cannot be opened yet (here: the node is no tty
// at first) is tried again quietly until it opens.
TEST_F(DeviceLoss, FailedReopenKeepsWaitingQuietly) {
    LinkedDevice device;
    useAsCom1(device.path());
    openDefault();
    device.Unplug();
    ASSERT_TRUE(waitForLossNotice());
    const QString lossNotice = noticeText();

    // The link comes back first, to something that is not a terminal.
    const QString target = device.dir() + QStringLiteral("/target");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(target, device.path()));
    SpinFor(1000);
    EXPECT_FALSE(form->PortOpened);
    EXPECT_TRUE(form->WaitingForDevice());
    EXPECT_EQ(noticeText(), lossNotice);
    EXPECT_TRUE(ReportedErrors().empty());

    // Then the node behind it becomes the device; nothing changes at the
    // watched name itself, so only the retries find it.
    Pty pty;
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::link(pty.path(), target));
    ASSERT_TRUE(WaitUntil([&] { return form->PortOpened; }, Patience));
    EXPECT_TRUE(ReportedErrors().empty());
}

TEST(DeviceIdentityTest, SameDeviceOnlyWithTheSamePathAndUsbIdentity) {
    const DeviceIdentity adapter{"/dev/ttyUSB0", "0403:6001", "A50285BI"};
    const DeviceIdentity noSerial{"/dev/ttyUSB0", "1a86:7523", ""};
    const DeviceIdentity pty{"/tmp/link", "", ""};
    const struct {
        const char* what;
        DeviceIdentity remembered;
        DeviceIdentity present;
        bool same;
    } cases[] = {
        {"the adapter itself", adapter, adapter, true},
        {"ids written in another case", adapter, {"/dev/ttyUSB0", "0403:6001", "A50285BI"}, true},
        {"another adapter of the same kind", adapter, {"/dev/ttyUSB0", "0403:6001", "A9"}, false},
        {"another kind of adapter", adapter, {"/dev/ttyUSB0", "067b:2303", "A50285BI"}, false},
        {"a serial number no longer readable", adapter, {"/dev/ttyUSB0", "0403:6001", ""}, false},
        {"no USB device at all now", adapter, {"/dev/ttyUSB0", "", ""}, false},
        {"another path", adapter, {"/dev/ttyUSB1", "0403:6001", "A50285BI"}, false},
        {"without a serial number: the ids decide",
         noSerial,
         {"/dev/ttyUSB0", "1A86:7523", "X"},
         true},
        {"without a serial number, other ids", noSerial, {"/dev/ttyUSB0", "0403:6001", ""}, false},
        {"not on USB: the path decides", pty, {"/tmp/link", "0403:6001", "A1"}, true},
        {"the same path written otherwise", pty, {"/tmp//link", "", ""}, true},
        {"not on USB, another path", pty, {"/tmp/other", "", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameDevice(c.remembered, c.present), c.same) << c.what;
}

namespace {

// A fake /sys in which the pseudo-terminal behind a link sits on a USB
// adapter with the given serial number.
struct FakeUsbTty {
    QTemporaryDir root;
    QString usbDir = root.path() + QStringLiteral("/sys/devices/usb1/1-1");

    explicit FakeUsbTty(const QString& ptyPath, const QString& serial) {
        const QString tty =
            root.path() + QStringLiteral("/sys/class/tty/") + QFileInfo(ptyPath).fileName();
        QDir().mkpath(tty);
        QDir().mkpath(usbDir + QStringLiteral("/1-1:1.0"));
        EXPECT_TRUE(
            QFile::link(usbDir + QStringLiteral("/1-1:1.0"), tty + QStringLiteral("/device")));
        write(QStringLiteral("idVendor"), QStringLiteral("0403"));
        write(QStringLiteral("idProduct"), QStringLiteral("6001"));
        write(QStringLiteral("serial"), serial);
    }
    void write(const QString& name, const QString& text) {
        QFile file(usbDir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toLatin1() + '\n');
    }
    PortEnvironment Env() const {
        PortEnvironment env;
        env.sysClassTtyDir = root.path() + QStringLiteral("/sys/class/tty");
        return env;
    }
};

} // namespace

// Another adapter of the same kind at the path is not the lost one; the lost
// one is.
TEST(DeviceWatchTest, OnlyTheSameUsbDeviceCountsAsBack) {
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ttyUSB0");
    Pty pty;
    FakeUsbTty sys(pty.path(), QStringLiteral("OTHER"));
    DeviceWatch watch({link, QStringLiteral("0403:6001"), QStringLiteral("A50285BI")}, sys.Env());
    QSignalSpy back(&watch, &DeviceWatch::DeviceBack);

    ASSERT_TRUE(QFile::link(pty.path(), link));
    SpinFor(500);
    EXPECT_EQ(back.count(), 0);

    ASSERT_TRUE(QFile::remove(link));
    sys.write(QStringLiteral("serial"), QStringLiteral("A50285BI"));
    ASSERT_TRUE(QFile::link(pty.path(), link));
    EXPECT_TRUE(WaitUntil([&] { return back.count() > 0; }, Patience));
}

// A directory on the way (such as /dev/serial/by-id, which goes with the
// last device) may vanish and come back with the device in it.
TEST(DeviceWatchTest, FollowsADirectoryThatVanishesAndReturns) {
    QTemporaryDir dir;
    const QString byId = dir.path() + QStringLiteral("/serial/by-id");
    const QString link = byId + QStringLiteral("/usb-adapter");
    ASSERT_TRUE(QDir().mkpath(byId));
    Pty pty;
    DeviceWatch watch({link, {}, {}}, PortEnvironment{});
    QSignalSpy back(&watch, &DeviceWatch::DeviceBack);

    ASSERT_TRUE(QDir(dir.path() + QStringLiteral("/serial")).removeRecursively());
    SpinFor(200);
    ASSERT_TRUE(QDir().mkpath(byId));
    ASSERT_TRUE(QFile::link(pty.path(), link));
    EXPECT_TRUE(WaitUntil([&] { return back.count() > 0; }, Patience));

    // Stopped, it says nothing more.
    watch.Stop();
    const int seen = back.count();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(pty.path(), link));
    SpinFor(300);
    EXPECT_EQ(back.count(), seen);
}
