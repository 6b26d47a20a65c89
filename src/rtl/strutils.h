// Text replacement.
#pragma once

#include "text.h"
#include "ustring.h"

// Every occurrence of `fromText` replaced by `toText`: exact comparison of
// 16-bit code units, left to right, resuming after each match, never
// rescanning inserted text.
UnicodeString AnsiReplaceStr(std::u16string_view text, std::u16string_view fromText,
                             std::u16string_view toText);
TextBuffer AnsiReplaceStr(const TextBuffer& text, std::u16string_view fromText,
                          std::u16string_view toText);
