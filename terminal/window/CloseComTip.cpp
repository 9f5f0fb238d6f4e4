// Close COM's tooltip names what is open: written when it is about to show,
// from the counts kept since the port was opened.
#include "terminal/port/PortSummary.h"
#include "terminal/port/view/DeviceLossController.h"
#include "terminal/port/view/PortLinesMenu.h"
#include "terminal/widgets/ToolTipOnDemand.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

void TForm1::InstallCloseComTip() {
    new ToolTipOnDemand(Button11, [this] { return CloseComTip(); });
}

QString TForm1::CloseComTip() const {
    if (Comm1->IsOpen()) {
        OpenPortFacts facts;
        facts.path = opening_.device.path.isEmpty() ? Comm1->CommName() : opening_.device.path;
        facts.baudRate = Comm1->BaudRate();
        facts.byteSize = Comm1->ByteSize();
        facts.parity = Comm1->Parity();
        facts.stopBits = Comm1->StopBits();
        facts.openedAt = counts_.OpenedAt();
        facts.received = counts_.Received();
        facts.sent = counts_.SentBytes();
        return OpenPortTip(facts) + QLatin1Char('\n') + lines_->TipLine();
    }
    if (deviceLoss_->Waiting())
        return WaitingPortTip(deviceLoss_->WaitingPath());
    return {};
}

} // namespace tarvessa
