#pragma once

// The byte rules the shown text and its search share: which bytes GBK pairs
// (code page 936), and the control pictures that stand for control bytes.

namespace tarvessa {

constexpr int kGbkLeadFirst = 0x81;
constexpr int kGbkLeadLast = 0xFE;
constexpr int kGbkTrailFirst = 0x40;
constexpr int kGbkTrailLast = 0xFE;

// A byte that may start a double-byte character.
constexpr bool IsGbkLead(unsigned char b) {
    return b >= kGbkLeadFirst && b <= kGbkLeadLast;
}

// A byte that may end one; 0x7F (DEL) never does.
constexpr bool IsGbkTrail(unsigned char b) {
    return b >= kGbkTrailFirst && b <= kGbkTrailLast && b != 0x7F;
}

// Control bytes 0x00-0x1F and 0x7F, shown as U+2400-U+241F and U+2421 so a
// field neither swallows nor acts on them.
constexpr bool IsControlByte(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

// The picture of a control byte (IsControlByte).
constexpr char16_t ControlPicture(unsigned char b) {
    return b == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + b);
}

// The control byte a picture stands for, or -1 for any other character.
constexpr int ControlOfPicture(char16_t c) {
    if (c >= 0x2400 && c <= 0x241F)
        return c - 0x2400;
    return c == 0x2421 ? 0x7F : -1;
}

} // namespace tarvessa
