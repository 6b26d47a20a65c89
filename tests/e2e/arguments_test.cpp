// The first argument decides what is rewritten: nothing at all where no file
// is, and never anything but the file it names.
#include <gtest/gtest.h>

#include <functional>

#include "harness.h"

namespace e2e {
namespace {

constexpr std::string_view kUnchangedContent = "N10 G0\n";  // a rewrite would add CR

// A directory holding one file, a directory and links of each kind.
void PopulateTree(const fs::path& root) {
  WriteFile(root / "file.nc", kUnchangedContent);
  fs::create_directory(root / "dir");
  WriteFile(root / "dir" / "inner.nc", kUnchangedContent);
  fs::create_directory_symlink("dir", root / "dirlink");
  fs::create_symlink("nowhere.nc", root / "dangling");
}

TEST(NoFileTest, NothingReadWrittenOrCreated) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;  // relative to the tree
  } cases[] = {
      {"no argument", {}},
      {"empty argument", {""}},
      {"only further arguments", {"", "file.nc"}},
      {"blank argument", {" \t", "file.nc"}},
      {"a directory", {"dir"}},
      {"a directory with a trailing slash", {"dir/"}},
      {"a link to a directory", {"dirlink"}},
      {"a dangling link", {"dangling"}},
      {"a missing path, then a file", {"missing.nc", "file.nc"}},
      {"a missing directory", {"none/file.nc"}},
      {"a path through a file", {"file.nc/x"}},
      {"an option-like word", {"--help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    PopulateTree(scratch.path());
    AgeTree(scratch.path());
    const std::string before = Snapshot(scratch.path());
    const std::string accessTimes = AccessTimes(scratch.path());
    RunOptions options{c.arguments, scratch.path()};
    EXPECT_TRUE(IsQuietSuccess(RunTorvalek(options)));
    EXPECT_EQ(AccessTimes(scratch.path()), accessTimes) << "a file was read";
    EXPECT_EQ(Snapshot(scratch.path()), before);
  }
}

TEST(ArgumentsTest, OnlyTheFirstFileIsRewritten) {
  ScratchDirectory scratch;
  const fs::path first = scratch / "first.nc";
  fs::create_directory(scratch / "other");
  WriteFile(first, "TOOL DEF 4 R0\n");
  WriteFile(scratch / "other" / "second.nc", "TOOL DEF 4 R0\n");
  AgeTree(scratch / "other");
  const std::string before = Snapshot(scratch / "other");
  const std::string accessTimes = AccessTimes(scratch / "other");

  EXPECT_TRUE(
      IsQuietSuccess(RunTorvalek({first.string(), (scratch / "other" / "second.nc").string()})));
  EXPECT_TRUE(SameBytes(";ZelkSelvomarindak Varurezuv\r\n", ReadFile(first)));
  EXPECT_EQ(AccessTimes(scratch / "other"), accessTimes) << "the second file was read";
  EXPECT_EQ(Snapshot(scratch / "other"), before);
}

// The path reaches the system exactly as given: blanks, leading dashes and
// bytes that are not UTF-8 (an encoded surrogate too) included; a relative
// path is taken against the working directory; the longest name still leaves
// room for the temporary file's.
TEST(ArgumentsTest, AnyFileNameIsTakenAsItIs) {
  const std::string names[] = {"with blanks.nc",        "-n.nc",   "caf\xE9.nc",
                               "\xC3\xBCml\xC3\xA4ut.nc", "\"q\".nc", "\xED\xB2\x80.nc",
                               std::string(255, 'n')};
  for (const std::string& name : names) {
    SCOPED_TRACE(HexDump(name));
    ScratchDirectory scratch;
    WriteFile(scratch / name, "a\n");
    RunOptions options{{name}, scratch.path()};
    EXPECT_TRUE(IsQuietSuccess(RunTorvalek(options)));
    EXPECT_TRUE(SameBytes("a\r\n", ReadFile(scratch / name)));
    EXPECT_EQ(EntryNames(scratch.path()), std::vector<std::string>{name});
  }
}

}  // namespace
}  // namespace e2e
