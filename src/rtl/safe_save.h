// The save of an NC file: "this file's content will be exactly these bytes,
// or it stays as it was".
//
// The new content is already complete in memory. The target must open for
// writing first (else EFCreateError, nothing touched). Then a new file is
// created exclusively beside the target (links resolved, so a link stays a
// link), written, flushed to disk and swapped in over the target in one step
// that keeps the original's permissions and identity; on any failure the
// temporary file is removed and the target is untouched (EWriteError for a
// failed write). Only where no file can be created beside the target, where
// the target has further hard links that must keep sharing its content, or
// where a new file could not be given the target's owner and group, is the
// target written in place.
#pragma once

#include <string_view>

#include "ustring.h"

void SaveFileContent(const UnicodeString& path, std::string_view mark, std::string_view body);
