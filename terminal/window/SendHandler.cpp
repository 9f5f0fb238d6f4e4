// "Send Data": the Send area as bytes, handed to the component one by one;
// every send, also the sending tools', goes through SendBytes.
#include "common/Beep.h"
#include "notice/NoticeTitles.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/text/ByteText.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

void TForm1::Button12Click() {
    MessageBeep();
    SendArea();
}

TForm1::SendOutcome TForm1::SendArea() {
    if (!PortOpened) {
        ShowNotice(NoticeTitle::Error, QStringLiteral("串口还没打开！"));
        return SendOutcome::Refused;
    }

    const QString text = Edit4->text();
    QByteArray bytes;
    if (InTextMode()) {
        Edit3->setText(QStringLiteral("Send Data By COM-10"));
        // An empty line is still a line: its ending alone goes out.
        bytes = TextToBytes(text) + LineEndingBytes(sending_->Ending());
    } else {
        Edit3->setText(QStringLiteral("Send Data By COM-16"));
        bytes = HexPairsToBytes(text); // raises before any byte is handed over
        // No frame, no check: an empty send stays empty.
        if (const SendCheck check = sending_->Check();
            check != SendCheck::None && !bytes.isEmpty()) {
            const uint32_t value = CheckValue(check, bytes);
            bytes += CheckBytes(check, value);
            Edit3->setText(QStringLiteral("Send Data By COM-16 + %1 %2")
                               .arg(CheckName(check), CheckValueText(check, value)));
        }
    }
    sending_->Sent(text);
    // The whole text goes out, in order, however long the Send area is.
    for (const char& byte : std::as_const(bytes))
        if (!SendBytes(&byte, 1))
            return SendOutcome::Dropped;
    return bytes.isEmpty() ? SendOutcome::Nothing : SendOutcome::Sent;
}

bool TForm1::SendBytes(const void* bytes, uint16_t length) {
    if (!Comm1->WriteBytes(bytes, length))
        return false;
    counts_.Sent(length);
    return true;
}

} // namespace tarvessa
