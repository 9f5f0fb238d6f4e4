#pragma once

// How the receive history is searched: pure code over a HistoryBuffer, no
// widgets. Nothing is indexed; each search reads the blocks it passes.

#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/HistoryLines.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace tarvessa {

// The bytes to look for: text mode takes the text as GBK with control
// pictures standing for their bytes; hexadecimal mode takes pairs of digits,
// blanks ignored. Nothing when the text does not read (odd digits, a letter
// that is not a digit, empty).
std::optional<QByteArray> SearchBytes(const QString& query, HistoryMode mode);

// A hit: the stream positions of its first byte and one past its last. It
// may run over several blocks, never over a mark of an opening.
struct HistoryHit {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const HistoryHit&) const = default;
};

// Text mode matches ASCII letters in either case and only where a character
// of the shown text begins; hexadecimal mode matches the bytes exactly.
//
// The first hit starting at or after from.
std::optional<HistoryHit> FindNextInHistory(const HistoryBuffer& buffer, const QByteArray& needle,
                                            HistoryMode mode, uint64_t from);
// The last hit starting before from.
std::optional<HistoryHit> FindPreviousInHistory(const HistoryBuffer& buffer,
                                                const QByteArray& needle, HistoryMode mode,
                                                uint64_t from);

// The entry holding a stream position (the block it falls in; the last block
// for the end of the stream).
std::optional<uint64_t> SeqAtStreamPos(const HistoryBuffer& buffer, uint64_t pos);

} // namespace tarvessa
