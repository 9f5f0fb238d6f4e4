// The watch for a lost device and its identity rules.
#include "terminal/DeviceWatch.h"
#include "tests/serial/SerialTestSupport.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {
// Generous: the tests wait for conditions, and only a failure waits this long.
constexpr int Patience = 15000;
} // namespace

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
