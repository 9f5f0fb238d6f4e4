// Port selection, opening, closing, live changes and the mode switch.
#include "common/Beep.h"
#include "notice/NoticeTitles.h"
#include "terminal/port/DeviceIdentity.h"
#include "terminal/port/PortChoices.h"
#include "terminal/port/view/DeviceLossController.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

namespace {
using NoticeTitle::Attention;
using NoticeTitle::Error;
using NoticeTitle::Success;
const QString kTextMode = QStringLiteral("COM-10");
const QString kHexMode = QStringLiteral("COM-16");
const QString kIllegalRate = QStringLiteral("非法波特率！波特率将初始化为19200！");

QString RefusalText(RefusedDataBits bits) {
    return bits == RefusedDataBits::Four ? QStringLiteral("该串口不支持4位数据！")
                                         : QStringLiteral("该串口不支持9位数据！");
}
} // namespace

void TForm1::ResetRateTo19200() {
    ShowNotice(Error, kIllegalRate);
    Comm1->SetBaudRate(kDefaultRate);
    // A text the window writes itself raises no change handler (those follow
    // user actions only), so this never reopens the port.
    ComboBox2->setEditText(QString::number(kDefaultRate));
}

void TForm1::Button10Click() {
    MessageBeep();
    deviceLoss_->EndWait();
    const int port = ComboBox1->currentIndex();
    const int rate = ComboBox2->currentIndex();
    const int bits = ComboBox3->currentIndex();
    const int parity = ComboBox4->currentIndex();

    if (port < 0)
        return ShowNotice(Error, QStringLiteral("您还没选择串口！"));
    if (bits < 0)
        return ShowNotice(Error, QStringLiteral("您还没选择数据位！"));
    if (parity < 0)
        return ShowNotice(Error, QStringLiteral("您还没选择校验方式！"));
    if (const auto refused = RefusedDataBitsForIndex(bits))
        return ShowNotice(Attention, RefusalText(*refused));

    WriteBoxSettings();
    std::optional<uint32_t> typedRate;
    if (rate < 0)
        typedRate = TypedRate(ComboBox2->currentText());

    if (PortOpened) {
        ShowNotice(Attention, QStringLiteral("串口已经是打开的了！"));
        Button10->setEnabled(true);
        Button11->setEnabled(false);
        return;
    }
    Button10->setEnabled(true);
    Button11->setEnabled(false);

    // The open row comes before the typed rate: a rate the component refuses
    // (0) ends the click with the port open, and the row must say so.
    OpenPortAs(kTextMode);

    if (rate >= 0) {
        ShowNotice(Success,
                   QStringLiteral("串口打开成功！使用波特率%1！").arg(ComboBox2->currentText()));
    } else if (!typedRate) {
        ResetRateTo19200();
    } else {
        Comm1->SetBaudRate(*typedRate);
        ShowNotice(
            Attention,
            QStringLiteral("串口打开成功！使用输入波特率%1！").arg(ComboBox2->currentText()));
    }
}

// Open COM's writes of the boxes to the component. A box without a usable
// selection leaves its setting as it is; a typed rate is the caller's.
void TForm1::WriteBoxSettings() {
    const int port = ComboBox1->currentIndex();
    const int rate = ComboBox2->currentIndex();
    if (port >= 0)
        Comm1->SetCommName(PortNameForIndex(port));
    if (rate >= 0)
        Comm1->SetBaudRate(kRateTable.at(rate));
    if (const auto size = ByteSizeForIndex(ComboBox3->currentIndex()))
        Comm1->SetByteSize(*size);
    if (const auto p = ParityForIndex(ComboBox4->currentIndex())) {
        Comm1->SetParityCheck(p->check);
        Comm1->SetParity(p->parity);
    }
    if (const auto stopBits = StopBitsForIndex(ComboBox5->currentIndex()))
        Comm1->SetStopBits(*stopBits);
}

void TForm1::OpenPortAs(const QString& mode) {
    Comm1->OpenPort();
    deviceLoss_->EndWait(); // a device awaited is here again
    PortOpened = true;
    const PortEnvironment env = PortEnvironment::FromSystem();
    opening_ = {IdentityOf(ResolvePortName(Comm1->CommName(), env), env),
                QDateTime::currentDateTime()};
    portLife_.Opened(opening_);
    ShowOpenRow(mode);
}

void TForm1::ClosePortFor(const PortEnd& end) {
    portLife_.Ending(end);
    Comm1->ClosePort();
    portLife_.Ended(end);
}

void TForm1::ShowOpenRow(const QString& mode) {
    Button6->setText(mode);
    Button10->setEnabled(false);
    Button11->setEnabled(true);
}

void TForm1::ShowClosedRow() {
    PortOpened = false;
    Button10->setEnabled(true);
    Button11->setEnabled(false);
    Button6->setText(QStringLiteral("About"));
}

void TForm1::Button11Click() {
    MessageBeep();
    // A port waiting for its lost device is closed by ending the wait.
    const bool open = PortOpened || WaitingForDevice();
    deviceLoss_->EndWait();
    if (open) {
        ClosePortFor({PortEndCause::ClosedByUser, {}});
        ShowNotice(Success, QStringLiteral("串口关闭成功！"));
    } else {
        ShowNotice(Error, QStringLiteral("串口还没打开，无法关闭！"));
    }
    ShowClosedRow();
}

void TForm1::Button6Click() {
    MessageBeep();
    RunningSum = 0;
    if (Button10->isEnabled()) {
        ShowNotice(NoticeTitle::Thanks, QStringLiteral("感谢使用 Tarvessa 串口调试工具！"));
        return;
    }
    Button6->setText(Button6->text() == kHexMode ? kTextMode : kHexMode);
}

bool TForm1::InTextMode() const {
    return Button6->text() == kTextMode;
}

// Closes the open port, applies one setting, and opens it again, also after a
// refusal (then with the previous setting).
void TForm1::LiveChange(const std::function<void()>& applySetting) {
    if (Button10->isEnabled())
        return;
    ClosePortFor({PortEndCause::Reopening, {}});
    applySetting();
    OpenPortAs(Button6->text());
}

void TForm1::ComboBox1Change() {
    // Another port chosen: the one that went away is no longer awaited.
    deviceLoss_->EndWait();
    LiveChange([this] {
        const int index = ComboBox1->currentIndex();
        if (index >= 0)
            Comm1->SetCommName(PortNameForIndex(index));
    });
}

void TForm1::ComboBox2Change() {
    LiveChange([this] {
        const int index = ComboBox2->currentIndex();
        if (index >= 0) {
            Comm1->SetBaudRate(kRateTable.at(index));
        } else if (const auto typed = TypedRate(ComboBox2->currentText())) {
            Comm1->SetBaudRate(*typed);
        } else {
            ResetRateTo19200();
        }
    });
}

void TForm1::ComboBox3Change() {
    LiveChange([this] {
        const int index = ComboBox3->currentIndex();
        if (const auto refused = RefusedDataBitsForIndex(index))
            ShowNotice(Attention, RefusalText(*refused));
        else if (const auto size = ByteSizeForIndex(index))
            Comm1->SetByteSize(*size);
    });
}

void TForm1::ComboBox4Change() {
    LiveChange([this] {
        if (const auto p = ParityForIndex(ComboBox4->currentIndex())) {
            Comm1->SetParityCheck(p->check);
            Comm1->SetParity(p->parity);
        }
    });
}

void TForm1::ComboBox5Change() {
    LiveChange([this] {
        if (const auto stopBits = StopBitsForIndex(ComboBox5->currentIndex()))
            Comm1->SetStopBits(*stopBits);
    });
}

} // namespace tarvessa
