// Close COM's tooltip names what is open: written when it is about to show,
// from the counts the window keeps since the port was opened.
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "terminal/port/PortSummary.h"
#include "terminal/widgets/ToolTipOnDemand.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

void TForm1::InstallCloseComTip() {
    new ToolTipOnDemand(Button11, [this] { return CloseComTip(); });
}

QString TForm1::CloseComTip() const {
    if (Comm1->IsOpen()) {
        OpenPortFacts facts;
        facts.path = openDevice_.path.isEmpty() ? Comm1->CommName() : openDevice_.path;
        facts.baudRate = Comm1->BaudRate();
        facts.byteSize = Comm1->ByteSize();
        facts.parity = Comm1->Parity();
        facts.stopBits = Comm1->StopBits();
        facts.openedAt = portOpenedAt_;
        facts.received = bytesReceived_;
        facts.sent = bytesSent_;
        return OpenPortTip(facts);
    }
    if (deviceWatch_)
        return WaitingPortTip(deviceWatch_->Device().path);
    return {};
}

// Every opening of the port starts the counts anew.
void TForm1::StartPortCounts() {
    portOpenedAt_ = QDateTime::currentDateTime();
    bytesReceived_ = 0;
    bytesSent_ = 0;
    History->MarkOpened();
}

bool TForm1::SendBytes(const void* bytes, uint16_t length) {
    if (!Comm1->WriteBytes(bytes, length))
        return false;
    bytesSent_ += length;
    return true;
}

} // namespace tarvessa
