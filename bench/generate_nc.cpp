// Writes NC-like benchmark files: the same text without a mark in
// Windows-1252, as UTF-8 behind its mark and as UTF-16 LE behind its mark.
// Lines end in LF; about 0.2 % of them hold "TOOL DEF 4 R0"; comments carry
// umlauts. The output is the same on every run.
//
// usage: generate_nc <MiB> <directory> [nomark]
//   writes <directory>/nomark.nc (<MiB> MiB, cut at a line end), utf8.nc and
//   utf16le.nc; with "nomark" only the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

class Random {
 public:
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

 private:
  std::uint64_t Next() {  // xorshift64: fast and the same everywhere
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// Windows-1252 text; every non-ASCII byte used here (E4 F6 FC C4 D6 DC DF) is
// the Latin-1 character of the same number.
const char* const kComments[] = {
    ("; Pr\xFC" "fung der Ma\xDF" "haltigkeit"),
    ("; \xD6" "ffnung f\xFC" "r K\xFC" "hlmittel"),
    ("; Werkst\xFC" "ck umspannen, \xC4" "u\xDF" "ere Kontur"),
    ("; Bohrung \xDC" "berpr\xFC" "fen, Sp\xE4" "ne entfernen"),
    ("; Schlichten mit gr\xF6\xDF" "erem Vorschub"),
};

std::string Coordinate(Random& random, char axis) {
  char text[32];
  const std::uint32_t value = random.Below(500000);
  std::snprintf(text, sizeof text, " %c%c%u.%03u", axis, random.Below(2) ? '+' : '-',
                value / 1000, value % 1000);
  return text;
}

std::string NextLine(Random& random, std::uint64_t number) {
  const std::string label = "N" + std::to_string(number);
  const std::uint32_t kind = random.Below(1000);
  if (kind < 2) return label + " TOOL DEF 4 R0";
  if (kind < 60) return kComments[random.Below(5)];
  return label + " L" + Coordinate(random, 'X') + Coordinate(random, 'Y') +
         Coordinate(random, 'Z') + " R0 F" + std::to_string(100 * (1 + random.Below(30)));
}

std::string ToUtf8(const std::string& latin1) {
  std::string out;
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

std::string ToUtf16Le(const std::string& latin1) {
  std::string out;
  for (const char c : latin1) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

bool Fail(const std::string& what) {
  std::cerr << "generate_nc: " << what << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: generate_nc <MiB> <directory> [nomark]"), 2;
  const std::uint64_t limit = std::strtoull(argv[1], nullptr, 10) << 20;
  const std::string directory = argv[2];
  const bool allForms = argc < 4 || std::string(argv[3]) != "nomark";

  std::ofstream nomark(directory + "/nomark.nc", std::ios::binary);
  std::ofstream utf8, utf16;
  if (allForms) {
    utf8.open(directory + "/utf8.nc", std::ios::binary);
    utf16.open(directory + "/utf16le.nc", std::ios::binary);
    utf8 << "\xEF\xBB\xBF";
    utf16 << "\xFF\xFE";
  }
  Random random;
  std::uint64_t written = 0;
  for (std::uint64_t number = 1;; ++number) {
    const std::string line = NextLine(random, number) + "\n";
    if (written + line.size() > limit) break;
    written += line.size();
    nomark << line;
    if (allForms) utf8 << ToUtf8(line), utf16 << ToUtf16Le(line);
  }
  nomark.close(), utf8.close(), utf16.close();
  if (!nomark || (allForms && (!utf8 || !utf16))) return Fail("cannot write to " + directory), 1;
  return 0;
}
