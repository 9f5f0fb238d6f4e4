// A received block: handed on to every feature that hears the port's life,
// then shown in the Receive area as text or as hexadecimal pairs, with the
// status line.
#include "terminal/text/ByteText.h"
#include "terminal/widgets/PacedLineEdit.h"
#include "terminal/window/TForm1.h"

#include <algorithm>
#include <cstring>

namespace tarvessa {

void TForm1::Comm1ReceiveData(TComm*, const void* Buffer, uint16_t BufferLength) {
    portLife_.Received(static_cast<const char*>(Buffer), BufferLength);
}

void TForm1::ShowBlock(const char* block, size_t blockLength) {
    const size_t length = std::min<size_t>(blockLength, kReadBlockSize);
    std::memcpy(ReceiveBuffer.data(), block, length);
    const char* bytes = reinterpret_cast<const char*>(ReceiveBuffer.data());

    // The texts are laid out at the next frame; a read before it sees them.
    // The block's text is made then too, once for a burst of blocks.
    latestBlock_.resize(static_cast<qsizetype>(length)); // keeps its room
    std::memcpy(latestBlock_.data(), bytes, length);
    latestInText_ = InTextMode();
    Edit3->SetTextAtFrame(latestInText_ ? QStringLiteral("Receive Data By COM-10")
                                        : QStringLiteral("Receive Data By COM-16"));
    Edit5->SetTextAtFrame([this] {
        return latestInText_ ? BytesToDisplayText(latestBlock_.constData(), latestBlock_.size())
                             : BytesToHexPairs(latestBlock_.constData(), latestBlock_.size());
    });

    std::memset(ReceiveBuffer.data(), 0, kReadBlockSize);
}

} // namespace tarvessa
