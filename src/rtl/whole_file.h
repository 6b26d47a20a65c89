// Reading a whole file as the load needs it, the same on every system: the
// size limit, reading until every byte is in, and the check that nothing
// follows. Each system brings only its one read call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bytes.h"
#include "ustring.h"

// Loads of 2^31 - 8 bytes or more are refused, as the load's count is a
// signed 32-bit number.
inline constexpr std::uint64_t kLoadLimit = 2147483640;

// Stores up to `count` bytes at `into` from the file's current position and
// returns how many it stored, 0 at the end of the file; raises EReadError
// when the system's read fails.
using ReadSome = std::function<std::size_t(char* into, std::size_t count)>;

// The bytes of a file whose system says it holds `size` of them, with
// RoomToGrow(size) bytes of room before them. Raises ERangeError for a size
// at or past kLoadLimit before anything is read, EReadError when the file
// ends before its size or holds more bytes than it, and EOutOfMemory when
// the bytes do not fit in memory.
ByteBuffer ReadWholeContent(const UnicodeString& path, std::uint64_t size,
                            const ReadSome& readSome);
