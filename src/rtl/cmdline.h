// The command line.
#pragma once

#include <string_view>

#include "ustring.h"

// The index-th argument of a Windows command line (index 0 is the program):
// arguments are separated by characters from U+0001 to U+0020; a double quote
// opens or closes a quoted stretch and is dropped; a pair of double quotes
// standing alone is no argument; there is no escape character. Empty when
// there is no such argument. Reading stops at U+0000.
UnicodeString GetParamStr(std::u16string_view commandLine, int index);

// The index-th argument of this process's command line, read anew each call.
UnicodeString ParamStr(int index);
