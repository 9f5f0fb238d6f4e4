// The device goes away while the port is open (adapter unplugged, the other
// side of a pseudo-terminal gone): the port is closed and the window says so;
// the device-loss controller waits for the same device to come back, and the
// window opens it again.
#include "notice/NoticeTitles.h"
#include "terminal/port/DeviceIdentity.h"
#include "terminal/port/PortChoices.h"
#include "terminal/port/view/DeviceLossController.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

void TForm1::Comm1RequestHangup(TComm*) {
    // The reader and the writer may both ask; the first request closes.
    if (!Comm1->IsOpen())
        return;
    const QString unfinished = sending_->Abandon(); // while the port can still be asked
    const QString reason = Comm1->HangupReason();
    const QString mode = Button6->text();
    ClosePortFor({PortEndCause::Lost, reason});
    ShowClosedRow();
    const QString& path = opening_.device.path;
    QString text = reason.isEmpty() ? QStringLiteral("设备已断开：%1").arg(path)
                                    : QStringLiteral("设备已断开：%1（%2）").arg(path, reason);
    if (!unfinished.isEmpty())
        text += QLatin1Char('\n') + unfinished;
    ShowNotice(NoticeTitle::Attention, text);
    deviceLoss_->WaitFor(opening_.device, mode);
}

bool TForm1::WaitingForDevice() const {
    return deviceLoss_->Waiting();
}

// Open COM without its beep and refusals: the boxes as they are now (a box
// Open COM would refuse keeps the setting the port last had), the device
// that came back, and the mode the port had before it went. Raises
// ECommsError while the device cannot be opened yet.
void TForm1::ReopenLostDevice(const QString& path, const QString& mode) {
    WriteBoxSettings();
    if (ComboBox2->currentIndex() < 0)
        if (const auto typed = TypedRate(ComboBox2->currentText()))
            Comm1->SetBaudRate(*typed);
    // The COM numbering may have moved while the device was away.
    if (IdentityOf(ResolvePortName(Comm1->CommName())).path != path)
        Comm1->SetCommName(path);
    OpenPortAs(mode);
    ShowNotice(NoticeTitle::Attention, QStringLiteral("设备已恢复，串口已重新打开：%1").arg(path));
}

} // namespace tarvessa
