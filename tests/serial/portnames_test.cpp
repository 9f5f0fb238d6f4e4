// Port listing and COM-name resolution against fake /dev and /sys trees.
#include "serial/PortNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarvessa {
namespace {

// One tty as the fake machine shows it.
struct FakeTty {
    // Used as the /dev node name, the sysfs class entry name and the suffix of the USB parent
    // directory, so each tty in one machine needs a distinct name.
    const char* name;
    bool devNode = true;          // /dev/<name> exists
    bool device = false;          // /sys/class/tty/<name>/device exists
    const char* type = nullptr;   // serial core `type` attribute, absent when null
    const char* port = nullptr;   // serial core `port` attribute, absent when null
    const char* driver = nullptr; // driver link of the device
    const char* usbId = nullptr;  // "vvvv:pppp" of a USB parent, none when null
    // When set, the driver link goes on a uart-<name> device two levels above the port device
    // instead of on the port device itself.
    bool serialBase = false;      // behind serial-core's ctrl and port devices
    // Serial number of the USB parent, none when null.
    const char* usbSerial = nullptr;
};

// One port as ListSerialPorts should report it, in list order; an empty driver or usbId means that
// field is expected to be empty.
struct Expected {
    const char* path; // relative paths are under the fake /dev
    const char* driver = "";
    const char* usbId = "";
};

// Builds a throwaway tree that mimics the parts of /dev and /sys a port lister reads; the tree
// lives in a QTemporaryDir owned by the object, so each instance starts empty and is separate from
// the others.
class FakeMachine {
public:
    // Both directories exist even on an empty machine, so the code under test meets an empty /dev
    // and an empty class dir rather than missing ones.
    FakeMachine() {
        QDir(root()).mkpath(QStringLiteral("dev"));
        QDir(root()).mkpath(QStringLiteral("sys/class/tty"));
    }

    QString root() const { return dir_.path(); }
    QString dev() const { return root() + QStringLiteral("/dev"); }

    // Only the two directories are set here; tests that want an override set hasOverride and
    // portsOverride on the returned copy.
    PortEnvironment Env() const {
        PortEnvironment env;
        env.devDir = dev();
        env.sysClassTtyDir = root() + QStringLiteral("/sys/class/tty");
        return env;
    }

    // Example: {"ttyUSB0", usbId "0403:6001"} writes an empty <root>/dev/ttyUSB0, idVendor "0403"
    // and idProduct "6001" under sys/devices/usb1/1-ttyUSB0, creates the class dir
    // 1-ttyUSB0/1-1:1.0/ttyUSB0-port/tty/ttyUSB0 and links sys/class/tty/ttyUSB0 to it.
    void Add(const FakeTty& tty) {
        const QString name = QString::fromLatin1(tty.name);
        if (tty.devNode) {
            Write(dev() + QLatin1Char('/') + name, {});
        }
        // A tty with only a /dev node gets no sysfs entry; this is how the "USB node without sysfs
        // entry" case is built. serialBase or usbSerial alone do not create one.
        if (!tty.device && !tty.type && !tty.port && !tty.driver && !tty.usbId) {
            return; // no sysfs entry at all
        }
        // Laid out like sysfs: the class entry is a link into the device
        // tree, the USB ids sit two levels above the tty's device.
        QString parent = root() + QStringLiteral("/sys/devices/platform");
        if (tty.usbId) {
            parent = root() + QStringLiteral("/sys/devices/usb1/1-") + name;
            const QString id = QString::fromLatin1(tty.usbId);
            // The ids are written without a trailing newline, unlike serial, type and port below.
            Write(parent + QStringLiteral("/idVendor"), id.section(QLatin1Char(':'), 0, 0));
            Write(parent + QStringLiteral("/idProduct"), id.section(QLatin1Char(':'), 1, 1));
            if (tty.usbSerial) {
                Write(parent + QStringLiteral("/serial"),
                      QString::fromLatin1(tty.usbSerial) + QLatin1Char('\n'));
            }
            parent += QStringLiteral("/1-1:1.0");
        }
        QString deviceDir = parent + QLatin1Char('/') + name + QStringLiteral("-port");
        QString driverHolder = deviceDir;
        // Layout: <parent>/uart-<name>/ctrl/port/tty/<name>. ctrl and port both link their
        // subsystem to the serial-base bus, and port's own driver is "port", so the hardware
        // driver is found only on uart-<name>, which the list case expecting "serial8250" checks.
        if (tty.serialBase) {
            driverHolder = parent + QStringLiteral("/uart-") + name;
            const QString ctrl = driverHolder + QStringLiteral("/ctrl");
            deviceDir = ctrl + QStringLiteral("/port");
            const QString bus = root() + QStringLiteral("/sys/bus/serial-base");
            // The port directory must exist before the subsystem and driver links are created
            // inside it.
            QDir().mkpath(deviceDir);
            QDir().mkpath(bus + QStringLiteral("/drivers/port"));
            // A fatal assertion here returns only from Add; the calling test then continues with a
            // partly built machine.
            ASSERT_TRUE(QFile::link(bus, ctrl + QStringLiteral("/subsystem")));
            ASSERT_TRUE(QFile::link(bus, deviceDir + QStringLiteral("/subsystem")));
            ASSERT_TRUE(QFile::link(bus + QStringLiteral("/drivers/port"),
                                    deviceDir + QStringLiteral("/driver")));
        }
        // The class directory lives inside the device tree, and sys/class/tty/<name> is a symlink
        // to it, as in sysfs.
        const QString classDir = deviceDir + QStringLiteral("/tty/") + name;
        QDir().mkpath(classDir);
        // QFile::link(target, linkName) creates linkName pointing at target.
        ASSERT_TRUE(QFile::link(classDir, root() + QStringLiteral("/sys/class/tty/") + name));
        // Without this link the tty looks like a placeholder with no device, which the placeholder
        // list case expects to be skipped.
        if (tty.device) {
            ASSERT_TRUE(QFile::link(deviceDir, classDir + QStringLiteral("/device")));
        }
        // type and port end in a newline, as sysfs attributes are printed.
        if (tty.type) {
            Write(classDir + QStringLiteral("/type"),
                  QString::fromLatin1(tty.type) + QLatin1Char('\n'));
        }
        if (tty.port) {
            Write(classDir + QStringLiteral("/port"),
                  QString::fromLatin1(tty.port) + QLatin1Char('\n'));
        }
        // The driver is named by the last component of the link target, so the tests expect
        // exactly tty.driver as the driver string.
        if (tty.driver) {
            const QString driverDir =
                root() + QStringLiteral("/sys/bus/drivers/") + QString::fromLatin1(tty.driver);
            QDir().mkpath(driverDir);
            ASSERT_TRUE(QFile::link(driverDir, driverHolder + QStringLiteral("/driver")));
        }
    }

    // Creates missing parent directories first. An empty text gives an empty file, which is all a
    // fake /dev node needs.
    void Write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
    }

private:
    QTemporaryDir dir_;
};

// A USB adapter, an ACM device and a real UART, as most tests want them.
const std::vector<FakeTty> kUsual = {
    {"ttyUSB0", true, true, nullptr, nullptr, "ftdi_sio", "0403:6001"},
    {"ttyACM0", true, true, nullptr, nullptr, "cdc_acm", "2341:0043"},
    {"ttyS0", true, true, "4", "0x3F8", "serial8250"},
    {"ttyS1", true, true, "0", "0x2F8", "serial8250"},
};

// The override, when set, is stored with %R replaced by the fake root, so listed paths can point
// into the machine.
struct ListCase {
    const char* what;
    std::vector<FakeTty> ttys;
    std::vector<Expected> expected;
    const char* override = nullptr; // TARVESSA_PORTS, with %R standing for the fake root
    const char* console = nullptr;  // /sys/class/tty/console/active, absent when null
};

// Each row runs on a fresh machine. The nth expected entry must come back with number n, so the
// row order is the COM order.
const ListCase kListCases[] = {
    {"empty machine", {}, {}},
    {"usual machine: USB, then ACM, then UART with driver and USB ids",
     kUsual,
     {{"ttyUSB0", "ftdi_sio", "0403:6001"},
      {"ttyACM0", "cdc_acm", "2341:0043"},
      {"ttyS0", "serial8250"}}},
    {"numeric order within each group, groups in fixed order",
     {{"ttyS10", true, true, "4"},
      {"ttyUSB10"},
      {"ttyACM3"},
      {"ttyS2", true, true, "4"},
      {"ttyUSB2"},
      {"ttyACM1"},
      {"ttyUSB1"}},
     {{"ttyUSB1"}, {"ttyUSB2"}, {"ttyUSB10"}, {"ttyACM1"}, {"ttyACM3"}, {"ttyS2"}, {"ttyS10"}}},
    {"placeholder UARTs: type 0, no device, no /dev node, no attributes",
     {{"ttyS0", true, true, "0"},
      {"ttyS1", true, false, "4"},
      {"ttyS2", false, true, "4"},
      {"ttyS3", true, true},
      {"ttyS4", true, true, "garbage"},
      {"ttyS5", true, true, "1"}},
     {{"ttyS5"}}},
    {"older kernels without type: a non-zero I/O port counts",
     {{"ttyS0", true, true, nullptr, "0x3F8"}, {"ttyS1", true, true, nullptr, "0x0"}},
     {{"ttyS0"}}},
    {"other UART families follow ttyS",
     {{"ttyAMA0", true, true, "83", nullptr, "uart-pl011"},
      {"ttyS1", true, true, "4"},
      {"ttymxc0", true, true, "1"}},
     {{"ttyS1"}, {"ttyAMA0", "uart-pl011"}, {"ttymxc0"}}},
    {"consoles, ptys and odd names are not serial ports",
     {{"tty0", true, true},
      {"console", true, true},
      {"ttyUSB", true, false},
      {"ttyUSBx1", true, false},
      {"ttyACM7", true, false}},
     {{"ttyACM7"}}},
    {"UART behind serial-core's port device shows the hardware's driver",
     {{"ttyS0", true, true, "4", nullptr, "serial8250", nullptr, true}},
     {{"ttyS0", "serial8250"}}},
    {"USB node without sysfs entry still listed, undescribed",
     {{"ttyUSB3", true, false}},
     {{"ttyUSB3"}}},
    {"override replaces the detected list, keeps order, skips empty entries",
     kUsual,
     {{"/nowhere/b"}, {"%R/dev/ttyS1", "serial8250"}, {"%R/dev/ttyUSB0", "ftdi_sio", "0403:6001"}},
     "/nowhere/b::%R/dev/ttyS1:%R/dev/ttyUSB0:"},
    {"override set but empty lists nothing", kUsual, {}, ""},
    // The console's line is never a COM number, whichever group it is in;
    // the file may name several consoles.
    {"kernel console on a UART is left out",
     kUsual,
     {{"ttyUSB0", "ftdi_sio", "0403:6001"}, {"ttyACM0", "cdc_acm", "2341:0043"}},
     nullptr,
     "tty0 ttyS0\n"},
    {"kernel console on a USB adapter is left out",
     {{"ttyUSB0"}, {"ttyUSB1"}, {"ttyS1", true, true, "4"}},
     {{"ttyUSB1"}, {"ttyS1"}},
     nullptr,
     "ttyUSB0"},
    {"a console elsewhere changes nothing",
     {{"ttyUSB0"}, {"ttyS1", true, true, "4"}},
     {{"ttyUSB0"}, {"ttyS1"}},
     nullptr,
     "tty0 hvc0"},
    {"override keeps a console path the user names; '*' leaves the console out",
     kUsual,
     {{"%R/dev/ttyS0", "serial8250"},
      {"ttyUSB0", "ftdi_sio", "0403:6001"},
      {"ttyACM0", "cdc_acm", "2341:0043"}},
     "%R/dev/ttyS0:*",
     "ttyS0"},
};

// Example: "%R/dev/ttyS1" becomes "<root>/dev/ttyS1". Used both on override strings and on
// expected paths.
QString WithRoot(const char* text, const FakeMachine& machine) {
    return QString::fromUtf8(text).replace(QStringLiteral("%R"), machine.root());
}

TEST(PortNamesTest, ListsSerialPortsInComOrder) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        for (const FakeTty& tty : c.ttys) {
            machine.Add(tty);
        }
        if (c.console) {
            machine.Write(machine.root() + QStringLiteral("/sys/class/tty/console/active"),
                          QString::fromLatin1(c.console));
        }
        PortEnvironment env = machine.Env();
        // A null override leaves hasOverride unset. An empty string still sets it, which is how
        // the "set but empty lists nothing" row is made.
        if (c.override) {
            env.hasOverride = true;
            env.portsOverride = WithRoot(c.override, machine);
        }
        const auto ports = ListSerialPorts(env);
        ASSERT_EQ(ports.size(), c.expected.size());
        for (size_t i = 0; i < ports.size(); ++i) {
            const Expected& e = c.expected[i];
            QString path = WithRoot(e.path, machine);
            // Relative expected paths refer to the fake /dev; absolute ones such as "/nowhere/b"
            // are compared as written.
            if (!path.startsWith(QLatin1Char('/'))) {
                path = machine.dev() + QLatin1Char('/') + path;
            }
            // Numbers start at 1, so COMn names the nth entry of this list.
            EXPECT_EQ(ports[i].number, static_cast<int>(i) + 1);
            EXPECT_EQ(ports[i].path, path);
            EXPECT_EQ(ports[i].driver, QString::fromLatin1(e.driver)) << e.path;
            EXPECT_EQ(ports[i].usbVendorProduct, QString::fromLatin1(e.usbId)) << e.path;
        }
    }
}

TEST(PortNamesTest, OverrideThroughLinkDescribesTheTtyBehindIt) {
    FakeMachine machine;
    machine.Add(kUsual[0]);
    const QString link = machine.root() + QStringLiteral("/by-id-adapter");
    // The override names the link, not the tty; the driver and USB id below can only come from
    // following it to ttyUSB0.
    ASSERT_TRUE(QFile::link(machine.dev() + QStringLiteral("/ttyUSB0"), link));
    PortEnvironment env = machine.Env();
    env.hasOverride = true;
    env.portsOverride = link;
    const auto ports = ListSerialPorts(env);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].path, link); // the user's name is kept
    EXPECT_EQ(ports[0].driver, QStringLiteral("ftdi_sio"));
    EXPECT_EQ(ports[0].usbVendorProduct, QStringLiteral("0403:6001"));
}

// What the window remembers of an open device to know it again: the USB ids
// and serial number where sysfs has them, also through a link.
TEST(PortNamesTest, DescribesOneDevice) {
    FakeMachine machine;
    machine.Add(
        {"ttyUSB0", true, true, nullptr, nullptr, "ftdi_sio", "0403:6001", false, "A50285BI"});
    // The idVendor file holds "1A86", but the case below expects "1a86:7523", so the description
    // gives the ids in lower case.
    machine.Add({"ttyUSB1", true, true, nullptr, nullptr, "ch341", "1A86:7523"});
    machine.Add({"ttyS0", true, true, "4", "0x3F8", "serial8250"});
    const QString link = machine.root() + QStringLiteral("/by-id-adapter");
    ASSERT_TRUE(QFile::link(machine.dev() + QStringLiteral("/ttyUSB0"), link));
    const struct {
        QString path;
        const char* usbId;
        const char* serial;
    } cases[] = {
        {machine.dev() + QStringLiteral("/ttyUSB0"), "0403:6001", "A50285BI"},
        {link, "0403:6001", "A50285BI"},
        {machine.dev() + QStringLiteral("/ttyUSB1"), "1a86:7523", ""}, // no serial number
        {machine.dev() + QStringLiteral("/ttyS0"), "", ""},
        {QStringLiteral("/dev/pts/7"), "", ""},
        {machine.dev() + QStringLiteral("/ttyUSB9"), "", ""}, // not there
    };
    // Every case, including a missing device or a pts path, must keep the given path unchanged in
    // the result.
    for (const auto& c : cases) {
        const PortInfo info = DescribeDevice(c.path, machine.Env());
        EXPECT_EQ(info.path, c.path);
        EXPECT_EQ(info.usbVendorProduct, QString::fromLatin1(c.usbId)) << c.path.toStdString();
        EXPECT_EQ(info.usbSerial, QString::fromLatin1(c.serial)) << c.path.toStdString();
    }
}

TEST(PortNamesTest, ResolvesComNamesAndPaths) {
    struct Case {
        const char* name;
        const char* expected; // relative: under the fake /dev; empty: no device
    };
    // With kUsual the list holds three ports (ttyS1 has type 0), so COM4 and beyond resolve to
    // nothing. Names that are not COM names and are not absolute paths give an empty result, while
    // absolute paths pass through whether or not they exist.
    const Case cases[] = {
        {"COM1", "ttyUSB0"},
        {"com2", "ttyACM0"},
        {"Com3", "ttyS0"},
        {"COM01", "ttyUSB0"},
        {"\\\\.\\COM2", "ttyACM0"},
        {"COM4", ""}, // ttyS1 is a placeholder
        {"COM48", ""},
        {"COM0", ""},
        {"COM", ""},
        {"COM-1", ""},
        {"COM+1", ""},
        {"COM 1", ""},
        {"COM1 ", ""},
        {"COM1x", ""},
        {"COM99999999999", ""},
        {"LPT1", ""},
        {"ttyUSB0", ""},
        {"", ""},
        {"/dev/pts/7", "/dev/pts/7"},
        {"/no/such/device", "/no/such/device"},
    };
    FakeMachine machine;
    for (const FakeTty& tty : kUsual) {
        machine.Add(tty);
    }
    const PortEnvironment env = machine.Env();
    for (const Case& c : cases) {
        QString expected = QString::fromLatin1(c.expected);
        // An empty expected value means no device and is compared as an empty QString, not as a
        // path.
        if (!expected.isEmpty() && !expected.startsWith(QLatin1Char('/'))) {
            expected = machine.dev() + QLatin1Char('/') + expected;
        }
        EXPECT_EQ(ResolvePortName(QString::fromLatin1(c.name), env), expected) << c.name;
    }

    // With an override the two entries are COM1 and COM2 in that order, and COM3 has nothing, even
    // though the fake machine has devices.
    PortEnvironment fixed = env;
    fixed.hasOverride = true;
    fixed.portsOverride = QStringLiteral("/dev/pts/3:/dev/ttyUSB9");
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM1"), fixed), QStringLiteral("/dev/pts/3"));
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM2"), fixed), QStringLiteral("/dev/ttyUSB9"));
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM3"), fixed), QString());

    // '*' puts the detected devices at its place.
    PortEnvironment first = env;
    // "*" inserts the detected list at its place, so every detected port moves up one number:
    // detected[0] becomes COM2.
    first.hasOverride = true;
    first.portsOverride = QStringLiteral("/dev/pts/3:*");
    const std::vector<PortInfo> detected = ListSerialPorts(env);
    const std::vector<PortInfo> withFirst = ListSerialPorts(first);
    ASSERT_EQ(withFirst.size(), detected.size() + 1);
    EXPECT_EQ(withFirst[0].path, QStringLiteral("/dev/pts/3"));
    for (size_t i = 0; i < detected.size(); ++i) {
        EXPECT_EQ(withFirst[i + 1].path, detected[i].path);
        EXPECT_EQ(withFirst[i + 1].number, int(i) + 2);
    }
}

// With ttyACM0 as the console the list is ttyUSB0, ttyS0. So COM2 moves to ttyS0, COM3 is empty,
// and the console's own path still resolves as a plain path.
TEST(PortNamesTest, ConsoleHasNoComNumberButItsPathStillResolves) {
    FakeMachine machine;
    for (const FakeTty& tty : kUsual) {
        machine.Add(tty);
    }
    machine.Write(machine.root() + QStringLiteral("/sys/class/tty/console/active"),
                  QStringLiteral("ttyACM0\n"));
    const PortEnvironment env = machine.Env();
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM2"), env), machine.dev() + "/ttyS0");
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM3"), env), QString());
    EXPECT_EQ(ResolvePortName(machine.dev() + "/ttyACM0", env), machine.dev() + "/ttyACM0");
}

TEST(PortNamesTest, EnvironmentVariableSetsTheOverride) {
    const QByteArray saved = qgetenv("TARVESSA_PORTS");
    // qgetenv gives an empty value both when the variable is unset and when it is set but empty,
    // so whether it was set is saved separately to restore it exactly.
    const bool wasSet = qEnvironmentVariableIsSet("TARVESSA_PORTS");

    qunsetenv("TARVESSA_PORTS");
    EXPECT_FALSE(PortEnvironment::FromSystem().hasOverride);

    qputenv("TARVESSA_PORTS", "/dev/pts/4:/dev/ttyS0");
    PortEnvironment env = PortEnvironment::FromSystem();
    EXPECT_TRUE(env.hasOverride);
    EXPECT_EQ(env.portsOverride, QStringLiteral("/dev/pts/4:/dev/ttyS0"));
    // The one-argument form reads the process environment, so it sees the variable set just above.
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM1")), QStringLiteral("/dev/pts/4"));

    // Set but empty still counts as an override, and it lists no ports at all.
    qputenv("TARVESSA_PORTS", "");
    env = PortEnvironment::FromSystem();
    EXPECT_TRUE(env.hasOverride);
    EXPECT_TRUE(ListSerialPorts(env).empty());

    // Restored because the variable is process-wide and the pty tests also set and unset it.
    if (wasSet) {
        qputenv("TARVESSA_PORTS", saved);
    } else {
        qunsetenv("TARVESSA_PORTS");
    }
}

} // namespace
} // namespace tarvessa
