#pragma once

// Counts as every window writes them.

#include <QString>
#include <cstdint>

namespace tarvessa {

// In groups of three, whatever the system's language: "1,234,567".
QString GroupedCount(uint64_t n);

// A grouped count and its noun, plural unless one: "1 block", "1,024 bytes".
QString CountOf(uint64_t n, const QString& one, const QString& many);

// "1 byte", "2 bytes", "1,048,576 bytes".
QString ByteCountText(uint64_t n);

} // namespace tarvessa
