// Fuzzes the road of a file's bytes: mark, decoding, split and join, the
// replacement, a second split and the encoding, as the load, the text
// replacement and the save do it. The first input byte picks the encoding of
// a file without a mark (Windows-1252 or UTF-8) and the room left before the
// file's bytes (none, one page, or two: the rewrite in place, its move to new
// storage part-way, and the rewrite anew are all taken); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rtl/bytes.h"
#include "rtl/codepage.h"
#include "rtl/encoding.h"
#include "rtl/strutils.h"
#include "rtl/sysutils.h"
#include "rtl/text.h"

namespace {

constexpr std::u16string_view kSearch = u"TOOL DEF 4 R0";
constexpr std::u16string_view kStamp = u";ZelkSelvomarindak Varurezuv";

void Check(bool holds) {
  if (!holds) std::abort();
}

struct Rewrite {
  const TEncoding* encoding = nullptr;
  bool narrow = false;
  std::string file;  // the bytes written back: mark, then text
};

std::string Save(const TEncoding* encoding, const TextBuffer& decoded) {
  const TextBuffer replaced = AnsiReplaceStr(JoinedLines(decoded), kSearch, kStamp);
  const EncodedBytes body = encoding->Encode(JoinedLines(replaced));
  return encoding->GetPreamble() + std::string(body.bytes);
}

// The whole rewrite of `file`, read with `room` bytes before it as the load
// leaves them, so that the text may be rewritten where it lies; false when the
// file is refused.
bool RewriteOf(const std::string& file, std::size_t room, const TEncoding* defaultEncoding,
               Rewrite* result) {
  auto bytes = std::make_shared<ByteBuffer>(room, file.size());
  if (!file.empty()) std::memcpy(bytes->data(), file.data(), file.size());
  std::size_t markSize = 0;
  result->encoding = TEncoding::GetBufferEncoding(*bytes, defaultEncoding, &markSize);
  TextBuffer decoded;
  try {
    decoded = result->encoding->Decode(std::move(bytes), markSize);
  } catch (const EEncodingError&) {
    return false;
  }
  result->narrow = decoded.IsNarrow();
  result->file = Save(result->encoding, decoded);
  return true;
}

// The only files refused: invalid UTF-8 behind the UTF-8 mark, and UTF-16 of
// odd length.
bool IsRefusedHazard(const std::string& file, const TEncoding* encoding, std::size_t markSize) {
  const std::string_view text = std::string_view(file).substr(markSize);
  if (encoding == TEncoding::UTF8()) return !codepage::IsValidUtf8(text);
  if (encoding == TEncoding::Unicode() || encoding == TEncoding::BigEndianUnicode()) {
    return text.size() % 2 != 0;
  }
  return false;
}

// The lines by the plain rule: CR LF, CR or LF ends a line; a break at the
// very end adds no line.
std::vector<std::u16string> PlainLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') {
      line.push_back(text[i]);
      continue;
    }
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::u16string PlainReplaced(std::u16string_view line) {
  std::u16string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line.substr(i, kSearch.size()) == kSearch) {
      out += kStamp;
      i += kSearch.size();
    } else {
      out.push_back(line[i++]);
    }
  }
  return out;
}

std::u16string ExpectedText(std::u16string_view decoded) {
  std::u16string text;
  for (const auto& line : PlainLines(decoded)) text += PlainReplaced(line) + u"\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const TMBCSEncoding windows1252(codepage::kWindows1252);
  static const TMBCSEncoding utf8CodePage(codepage::kUtf8);
  const TEncoding* defaultEncoding = (data[0] & 1) ? &utf8CodePage : &windows1252;
  const std::size_t room = ByteBuffer::kPageSize * ((data[0] >> 1) % 3);
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::size_t markSize = 0;
  const TEncoding* encoding = TEncoding::GetBufferEncoding(file, defaultEncoding, &markSize);
  Rewrite first;
  const bool accepted = RewriteOf(file, room, defaultEncoding, &first);
  Check(accepted != IsRefusedHazard(file, encoding, markSize));
  if (!accepted) return 0;
  Check(first.encoding == encoding);

  // The output holds the mark, then the input's lines, replaced, each ended by CR LF.
  const std::string mark = encoding->GetPreamble();
  Check(first.file.compare(0, mark.size(), mark) == 0);
  const std::u16string decodedInput = encoding->GetString(std::string_view(file).substr(markSize));
  const std::u16string decodedOutput = encoding->GetString(std::string_view(first.file).substr(mark.size()));
  Check(decodedOutput == ExpectedText(decodedInput));

  // The narrow road gives exactly the bytes of the general wide one.
  if (first.narrow) {
    Check(Save(encoding, TextBuffer::Wide(decodedInput)) == first.file);
  }

  // A second rewrite changes nothing.
  Rewrite second;
  Check(RewriteOf(first.file, room, defaultEncoding, &second));
  Check(second.file == first.file);
  return 0;
}
