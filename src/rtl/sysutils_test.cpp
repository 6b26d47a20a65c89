/*
 * Checks the pure text helpers of sysutils: the uncaught-error report and its cut, the trimming of
 * system messages, POSIX path expansion and file-message formatting. None of the functions tested
 * here calls into os.
 */
#include "sysutils.h"

#include <gtest/gtest.h>

namespace {

// The cases show a period being added, an existing period not being doubled, and an empty message
// leaving an empty line.
TEST(ExceptionErrorMessageTest, BuildsTheReportText) {
  const struct {
    const char* name;
    std::u16string_view message;
    std::u16string_view expected;
  } cases[] = {
      {"period added", u"Cannot open file \"C:\\a.h\". Access is denied",
       u"Exception EFOpenError in module Torvalek.exe at 0001A2F0.\r\n"
       u"Cannot open file \"C:\\a.h\". Access is denied.\r\n"},
      {"no second period", u"Range check error.",
       u"Exception EFOpenError in module Torvalek.exe at 0001A2F0.\r\nRange check error.\r\n"},
      {"empty message leaves an empty line", u"",
       u"Exception EFOpenError in module Torvalek.exe at 0001A2F0.\r\n\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExceptionErrorMessage("EFOpenError", u"Torvalek.exe", 0x1A2F0, UnicodeString(c.message)),
              c.expected)
        << c.name;
  }
}

TEST(ExceptionErrorMessageTest, CutAfterThe1024thCharacter) {
  const UnicodeString report =
      ExceptionErrorMessage("EFCreateError", u"Torvalek.exe", 0x10, UnicodeString(2000, u'x'));
  ASSERT_EQ(report.size(), 1024u);
  EXPECT_EQ(report.substr(0, 60),
            u"Exception EFCreateError in module Torvalek.exe at 00000010.\r");
  // The cut falls inside the message, so no period or CR LF survives at the end.
  EXPECT_EQ(report.back(), u'x');
}

TEST(TrimSystemMessageTest, DropsTrailingControlsBlanksAndPeriods) {
  EXPECT_EQ(TrimSystemMessage(u"Access is denied.\r\n"), u"Access is denied");
  // Any mix of blanks, tabs, control units and periods is stripped, up to the first other unit.
  EXPECT_EQ(TrimSystemMessage(u"a. .\t\x01.\0"), u"a");
  EXPECT_EQ(TrimSystemMessage(u"No such file or directory"), u"No such file or directory");
  // A text made only of trimmable units becomes empty.
  EXPECT_EQ(TrimSystemMessage(u" ..\r\n"), u"");
}

// The cases cover a relative path, "." and "..", climbing above the root, repeated slashes, a root
// working directory, a trailing slash and an empty path.
TEST(ExpandPosixPathTest, MakesThePathFullAndNormal) {
  const struct {
    std::u16string_view cwd, path, expected;
  } cases[] = {
      {u"/home/op", u"a.h", u"/home/op/a.h"},
      {u"/home/op", u"./sub/../a.h", u"/home/op/a.h"},
      {u"/home/op", u"../../../a.h", u"/a.h"},
      {u"/home/op", u"/x//y/./z.h", u"/x/y/z.h"},
      {u"/", u"a.h", u"/a.h"},
      {u"/home/op", u"dir/", u"/home/op/dir/"},
      {u"/home/op", u"..", u"/home"},
      {u"/home/op", u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPosixPath(c.cwd, c.path), c.expected);
}

// The path fills the first "%s" and the reason the second.
TEST(FileMessageTest, FillsPathThenReason) {
  EXPECT_EQ(FormatFileMessage("Cannot create file \"%s\". %s", u"/a/b.h", u"Permission denied"),
            u"Cannot create file \"/a/b.h\". Permission denied");
}

}  // namespace
