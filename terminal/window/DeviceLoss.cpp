// The device goes away while the port is open (adapter unplugged, the other
// side of a pseudo-terminal gone): the port is closed, the window says so and
// waits for the same device to come back, then opens it again by itself.
#include "common/ErrorReport.h"
#include "notice/NoticeTitles.h"
#include "terminal/port/PortChoices.h"
#include "terminal/window/SendMenu.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

void TForm1::RememberOpenDevice() {
    const PortEnvironment env = PortEnvironment::FromSystem();
    openDevice_ = IdentityOf(ResolvePortName(Comm1->CommName(), env), env);
}

void TForm1::Comm1RequestHangup(TComm*) {
    // The reader and the writer may both ask; the first request closes.
    if (!Comm1->IsOpen())
        return;
    const QString unfinished = Sending->Abandon(); // while the port can still be asked
    const QString reason = Comm1->HangupReason();
    const QString mode = Button6->text();
    Comm1->ClosePort();
    FlushCapture();
    ShowClosedRow();
    const QString& path = openDevice_.path;
    QString text = reason.isEmpty() ? QStringLiteral("设备已断开：%1").arg(path)
                                    : QStringLiteral("设备已断开：%1（%2）").arg(path, reason);
    if (!unfinished.isEmpty())
        text += QLatin1Char('\n') + unfinished;
    ShowNotice(NoticeTitle::Attention, text);

    EndDeviceWatch();
    if (path.isEmpty())
        return;
    lostMode_ = mode;
    deviceWatch_ = new DeviceWatch(openDevice_, PortEnvironment::FromSystem(), this);
    connect(deviceWatch_, &DeviceWatch::DeviceBack, this, Guarded(this, &TForm1::ReopenLostDevice));
    Button11->setEnabled(true); // Close COM ends the wait
}

// Open COM without its beep and refusals: the boxes as they are now (a box
// Open COM would refuse keeps the setting the port last had), the device
// that came back, and the mode the port had before it went.
void TForm1::ReopenLostDevice() {
    if (!deviceWatch_)
        return;
    const QString path = deviceWatch_->Device().path;
    WriteBoxSettings();
    if (ComboBox2->currentIndex() < 0)
        if (const auto typed = TypedRate(ComboBox2->currentText()))
            Comm1->SetBaudRate(*typed);
    // The COM numbering may have moved while the device was away.
    if (IdentityOf(ResolvePortName(Comm1->CommName())).path != path)
        Comm1->SetCommName(path);
    try {
        Comm1->OpenPort();
    } catch (const ECommsError&) {
        deviceWatch_->RetryLater(); // e.g. udev has not given the node its mode yet
        return;
    }
    EndDeviceWatch();
    PortOpened = true;
    RememberOpenDevice();
    ShowOpenRow(lostMode_);
    ShowNotice(NoticeTitle::Attention, QStringLiteral("设备已恢复，串口已重新打开：%1").arg(path));
}

// Back to the plain closed row, whoever ends the wait.
void TForm1::EndDeviceWatch() {
    if (!deviceWatch_)
        return;
    deviceWatch_->Stop();
    deviceWatch_->deleteLater();
    deviceWatch_ = nullptr;
    Button11->setEnabled(false);
}

} // namespace tarvessa
