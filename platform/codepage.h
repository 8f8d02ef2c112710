// Conversions between the game's code page (CP932, the Windows "system code
// page" and Shift-JIS of the game files) and UTF-16. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Never fails: a byte that starts no valid character becomes U+FFFD and
// decoding goes on with the next byte.
std::u16string DecodeCP932(std::string_view bytes);

// One character at a time; a character that has no CP932 form (including any
// character outside the Basic Multilingual Plane) becomes a blank.
std::string EncodeCP932(std::u16string_view text);

// True when EncodeCP932 writes every character of text as a form that reads
// back as that same character, i.e. no character becomes a blank.
bool CP932KeepsWhole(std::u16string_view text);

// Text meant for the settings file, each character that CP932 keeps only as
// another replaced by that other, so that what is shown is what reads back:
// the cells of 〜 U+301C, − U+2212, ‖ U+2016, — U+2014, ¢, £ and ¬ read back
// as ～ － ∥ ― ￠ ￡ ￢, and " becomes ＂ as the settings writer writes it.
// ¥ and ‾ are not folded (they read back as a backslash and a tilde, which
// a player would not take for them). Every other character stays.
std::u16string FoldToCP932Forms(std::u16string_view text);

}  // namespace platform
