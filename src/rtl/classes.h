// The line list: an ordered list of text lines that loads itself from a text
// file, remembering the encoding it found, and saves itself back in it.
#pragma once

#include <cstddef>

#include "encoding.h"
#include "text.h"
#include "ustring.h"

class TStringList {
 public:
  TStringList();

  // Replaces the lines by those of the file and remembers its encoding.
  void LoadFromFile(const UnicodeString& fileName);
  // Writes the mark of the remembered encoding (where it has one), then every
  // line followed by CR LF in that encoding.
  void SaveToFile(const UnicodeString& fileName);
  void SaveToFile(const UnicodeString& fileName, const TEncoding* encoding);

  // Every line followed by CR LF.
  TextBuffer GetTextStr() const;
  // Replaces the lines by those of `text`, split at CR LF, CR or LF.
  void SetTextStr(const TextBuffer& text);
  void SetTextStr(const UnicodeString& text);

  std::size_t Count() const;
  UnicodeString Get(std::size_t index) const;

  const TEncoding* Encoding() const { return encoding_; }

  const TEncoding* DefaultEncoding;
  bool WriteBOM = true;

 private:
  TextBuffer text_;  // the lines in joined form
  const TEncoding* encoding_ = nullptr;
};
