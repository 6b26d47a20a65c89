// The run-time library's string type: UTF-16 text in memory, as the program
// and its messages see it, with the conversions to the host's byte strings.
#pragma once

#include <string>
#include <string_view>

using UnicodeString = std::u16string;

// Host byte strings (POSIX paths, standard error) <-> UTF-16 without loss:
// valid UTF-8 decodes as usual and every byte that is not part of a valid
// sequence becomes U+DC80 + byte (the byte-escape scheme also used by Python),
// which turns back into that byte. So a file name that is not UTF-8 still
// reaches the system exactly as it was given.
UnicodeString HostToUnicode(std::string_view bytes);
std::string UnicodeToHost(std::u16string_view text);

// Plain ASCII/UTF-8 literal to UTF-16 for messages built in code.
UnicodeString Utf8Literal(std::string_view text);
