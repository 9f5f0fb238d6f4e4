// A received block: plotted, then shown in the Receive area as text or as
// hexadecimal pairs, with the status line.
#include "terminal/history/view/ReceiveHistoryWindow.h"
#include "terminal/text/ByteText.h"
#include "terminal/widgets/PacedLineEdit.h"
#include "terminal/window/TForm1.h"

#include <cstring>

namespace tarvessa {

void TForm1::Comm1ReceiveData(TComm*, const void* Buffer, uint16_t BufferLength) {
    // First, so that every block is kept, whatever showing it does.
    CaptureBlock(Buffer, BufferLength);
    History->Append(Buffer, BufferLength);
    bytesReceived_ += BufferLength;
    const std::optional<WaveMode> mode = WaveModeFromIndex(ComboBox6->currentIndex());
    const UserRange range = ReadUserRange(Edit1->text(), Edit2->text());

    const size_t length = std::min<size_t>(BufferLength, kReadBlockSize);
    std::memcpy(ReceiveBuffer.data(), Buffer, length);
    const char* bytes = reinterpret_cast<const char*>(ReceiveBuffer.data());

    PlotBlock(bytes, length, mode, range);

    // The texts are laid out at the next frame; a read before it sees them.
    if (InTextMode()) {
        Edit3->SetTextAtFrame(QStringLiteral("Receive Data By COM-10"));
        Edit5->SetTextAtFrame(BytesToDisplayText(bytes, length));
    } else {
        Edit3->SetTextAtFrame(QStringLiteral("Receive Data By COM-16"));
        Edit5->SetTextAtFrame(BytesToHexPairs(bytes, length));
    }

    std::memset(ReceiveBuffer.data(), 0, kReadBlockSize);
}

} // namespace tarvessa
