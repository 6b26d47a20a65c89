#include "whole_file.h"

#include "sysutils.h"

ByteBuffer ReadWholeContent(const UnicodeString& path, std::uint64_t size,
                            const ReadSome& readSome) {
  if (size >= kLoadLimit) Raise(ERangeError(u"Range check error"));
  const auto length = static_cast<std::size_t>(size);
  ByteBuffer bytes = OutOfMemoryAsError([&] { return ByteBuffer(RoomToGrow(length), length); });
  for (std::size_t done = 0; done < length;) {
    const std::size_t got = readSome(bytes.data() + done, length - done);
    if (got == 0) RaiseReadError(path, u"The file ended before all of its bytes were read");
    done += got;
  }
  // One read past the size confirms the end: a file that grew meanwhile, or a
  // pseudo-file whose size says 0, would otherwise be saved without the rest.
  char probe;
  if (readSome(&probe, 1) > 0) {
    RaiseReadError(path, u"The file holds more bytes than its size says");
  }
  return bytes;
}
