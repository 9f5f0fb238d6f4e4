// "Send Data": the Send area as bytes, handed to the component one by one.
#include "common/Beep.h"
#include "notice/NoticeTitles.h"
#include "terminal/text/ByteText.h"
#include "terminal/window/SendMenu.h"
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
        bytes = TextToBytes(text) + LineEndingBytes(Sending->Ending());
    } else {
        Edit3->setText(QStringLiteral("Send Data By COM-16"));
        bytes = HexPairsToBytes(text); // raises before any byte is handed over
        // No frame, no check: an empty send stays empty.
        if (const SendCheck check = Sending->Check();
            check != SendCheck::None && !bytes.isEmpty()) {
            const uint32_t value = CheckValue(check, bytes);
            bytes += CheckBytes(check, value);
            Edit3->setText(QStringLiteral("Send Data By COM-16 + %1 %2")
                               .arg(CheckName(check), CheckValueText(check, value)));
        }
    }
    Sending->Sent(text);
    // The whole text goes out, in order, however long the Send area is.
    for (const char& byte : std::as_const(bytes))
        if (!SendBytes(&byte, 1))
            return SendOutcome::Dropped;
    return bytes.isEmpty() ? SendOutcome::Nothing : SendOutcome::Sent;
}

} // namespace tarvessa
