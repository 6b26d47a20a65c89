/*
 * Implements the line list. A load reads the whole file, finds the encoding and mark length,
 * decodes the bytes and stores the text joined. A save encodes the joined text and writes mark and
 * body through SaveFileContent. encoding_ stays null until a load, so a save without an encoding
 * uses DefaultEncoding.
 */
#include "classes.h"

#include "os.h"
#include "safe_save.h"
#include "sysutils.h"

TStringList::TStringList() : DefaultEncoding(TEncoding::ANSI()) {}

void TStringList::LoadFromFile(const UnicodeString& fileName) {
  auto bytes = std::make_shared<ByteBuffer>(
      OutOfMemoryAsError([&] { return os::ReadWholeFile(fileName); }));
  std::size_t markSize = 0;
  encoding_ = TEncoding::GetBufferEncoding(*bytes, DefaultEncoding, &markSize);
  TextBuffer decoded;
  try {
    decoded = OutOfMemoryAsError([&] { return encoding_->Decode(std::move(bytes), markSize); });
  } catch (const EEncodingError& error) {
    Raise(EEncodingError(FormatFileMessage("Cannot read file \"%s\". %s", ExpandFileName(fileName),
                                           error.Message())));
  }
  SetTextStr(decoded);
}

void TStringList::SaveToFile(const UnicodeString& fileName) {
  SaveToFile(fileName, encoding_ ? encoding_ : DefaultEncoding);
}

// The whole output is made before the file is touched.
void TStringList::SaveToFile(const UnicodeString& fileName, const TEncoding* encoding) {
  const EncodedBytes body = OutOfMemoryAsError([&] { return encoding->Encode(GetTextStr()); });
  // With WriteBOM false, no mark is written, even for an encoding that has one.
  const std::string mark = WriteBOM ? encoding->GetPreamble() : std::string();
  SaveFileContent(fileName, mark, body.bytes);
}

TextBuffer TStringList::GetTextStr() const { return text_; }

void TStringList::SetTextStr(const TextBuffer& text) {
  text_ = TextBuffer();  // let the old lines go before the new ones are made
  // JoinedLines gives every line a CR LF ending, so GetTextStr can hand the stored text back
  // unchanged.
  text_ = JoinedLines(text);
}

void TStringList::SetTextStr(const UnicodeString& text) { SetTextStr(TextBuffer::Wide(text)); }

std::size_t TStringList::Count() const { return LineCount(text_); }

UnicodeString TStringList::Get(std::size_t index) const { return LineAt(text_, index); }
