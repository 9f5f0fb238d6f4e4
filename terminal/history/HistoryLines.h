#pragma once

// How the receive history reads as lines: pure code over a HistoryBuffer, no
// widgets. Only the entries on screen are ever laid out, so nothing here is
// kept for the whole history.

#include "terminal/history/HistoryBuffer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvessa {

enum class HistoryMode { Text, Hex };
// What a save or a count of the history takes: every block, or the selection.
enum class HistoryScope { All, Selection };

struct HistoryLine {
    enum class Kind : uint8_t { Header, Body, Opened };
    Kind kind = Kind::Body;
    uint64_t seq = 0;
    // The bytes of the block on this line (Body), as offsets in the block.
    uint32_t byteStart = 0;
    uint32_t byteEnd = 0;
    QString text;
    // Text mode bodies: the offset of each character's first byte, and
    // byteEnd last (one more than the characters).
    std::vector<uint32_t> charBytes;
};

// A block's bytes as the Receive area's text mode shows them (GBK, control
// pictures), with a 0 byte shown as U+2400 and the text going on after it,
// and the offset of every character's first byte (plus one past the end).
QString HistoryDisplayText(const char* data, size_t n, std::vector<uint32_t>* charBytes = nullptr);

// The band over a view scrolled up: "▼ 300 bytes since (1 block) · End follows".
QString HistoryNewSinceText(uint64_t bytes, uint64_t blocks);
// "14:07:09.042 · 8 bytes" in local time.
QString HistoryHeaderText(const HistoryEntry& entry);
// "── 2024-03-05 14:07:08.120 opened /dev/ttyUSB0 · 19200 8N1 ──"
QString HistoryOpenedText(const HistoryEntry& entry);

// Bytes on a line of the hexadecimal view for a width in characters: a
// multiple of 8, at least 8, at most 64.
int HexBytesPerLine(int columns);
// Columns a character takes on a fixed-width screen: 2 for East Asian wide.
int CharColumns(char16_t c);

// Columns a character takes where it is drawn; the view measures its font,
// whose fallbacks may draw a character wider than CharColumns says.
using CharColumnsFn = std::function<int(char16_t)>;

// The lines of one entry at a width of columns characters: a header and the
// body for a block (text broken after each line feed and wrapped at the
// width; hexadecimal pairs HexBytesPerLine to a line), one line for a mark.
// Text characters take charColumns columns, CharColumns when none is given.
void LayoutEntry(const HistoryEntry& entry, uint64_t seq, HistoryMode mode, int columns,
                 std::vector<HistoryLine>& out, const CharColumnsFn& charColumns = {});

// A body line's character boundaries as byte offsets in its block, and back:
// the boundary before character index (the text's size for its end), and the
// first character that shows byte (the text's size for byteEnd and past).
uint32_t ByteAtChar(const HistoryLine& line, HistoryMode mode, int index);
int CharOfByte(const HistoryLine& line, HistoryMode mode, uint32_t byte);

} // namespace tarvessa
