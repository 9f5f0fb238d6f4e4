#pragma once

#include <QFont>

namespace tarvessa {

// The program's font: a CJK family first, so that the Chinese texts never show
// as empty boxes, then the platform's own family.
QFont ProgramFont(const QFont& platformFont);

// The font for text that comes from outside the program (the Send and Receive
// areas): `font` with the platform's own family first and the CJK face behind
// it. The CJK face (WenQuanYi Micro Hei) claims a few characters GBK has but
// draws them empty: ℃ ℉ Ⅴ Ⅹ ˊ ˋ and the pinyin vowels with a caron (ǎ ǐ ǒ ǔ
// ǘ ǚ ǜ). The toolkit takes a character from the first family that claims
// it, so a family that draws them has to come before the CJK face.
QFont TextProgramFont(const QFont& font);

// A fixed-pitch font for columns of bytes: the platform's fixed family, then
// (for what it lacks, ℃ among them) the platform's own family, with Chinese
// drawn from the same CJK face as the rest of the program. A CJK fallback of
// the fixed family's own choosing (often the same file's monospaced face)
// would map and read the font file a second time.
QFont FixedProgramFont(const QFont& platformFixedFont);

// `base` at a size in pixels: the fixed window's controls are laid out in
// pixels, so their text keeps its size whatever the screen's dots per inch.
QFont PixelFont(const QFont& base, int pixels);

} // namespace tarvessa
