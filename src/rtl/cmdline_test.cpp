/*
 * Tests GetParamStr on a table of command lines, each checked at indices 1 and 2, then index 0 and
 * a negative index on their own. The table covers quoting, lone quote pairs, separators from
 * U+0001 to U+0020, characters just outside that range, NUL, and a backslash that escapes nothing.
 */
#include "cmdline.h"

#include <gtest/gtest.h>

namespace {

struct ParamCase {
  const char* name;
  std::u16string_view commandLine;
  std::u16string_view first;   // ParamStr(1)
  std::u16string_view second;  // ParamStr(2)
};

// The cases that hold a NUL give their length explicitly, because a view built from the bare
// literal would stop at the first NUL. In the backslash case, "a\" b opens a quote, takes a and
// the backslash, closes at the quote, and the blank then ends the argument.
const ParamCase kCases[] = {
    {"no argument", u"prog.exe", u"", u""},
    {"only blanks and tabs after the name", u"prog.exe  \t \t", u"", u""},
    {"plain path", u"prog.exe C:\\nc\\a.h", u"C:\\nc\\a.h", u""},
    {"quoted path with blanks taken whole", u"prog.exe \"C:\\my nc\\a b.h\"", u"C:\\my nc\\a b.h", u""},
    {"unquoted path cut at its first blank", u"prog.exe C:\\my nc\\a.h", u"C:\\my", u"nc\\a.h"},
    {"quoted program name", u"\"C:\\Program Files\\T\\prog.exe\" a.h", u"a.h", u""},
    {"lone pair before the path is no argument", u"prog.exe \"\" a.h", u"a.h", u""},
    {"several lone pairs", u"prog.exe \"\"\"\" a.h", u"a.h", u""},
    {"partly quoted path joined", u"prog.exe C:\\\"my nc\"\\a.h", u"C:\\my nc\\a.h", u""},
    {"quoted folder with trailing backslash joined to a name", u"prog.exe \"C:\\my nc\\\"a.h",
     u"C:\\my nc\\a.h", u""},
    {"unclosed quote takes the rest", u"prog.exe \"C:\\a b.h next word", u"C:\\a b.h next word", u""},
    {"tab separates", u"prog.exe a.h\tb.h", u"a.h", u"b.h"},
    {"control characters separate", u"prog.exe a.h\x01\x1F" u"b.h", u"a.h", u"b.h"},
    {"no-break space does not separate", u"prog.exe a\u00A0b.h", u"a\u00A0b.h", u""},
    {"DEL is an ordinary character", u"prog.exe a\x7F" u"b", u"a\x7F" u"b", u""},
    {"backslash before a quote is no escape", u"prog.exe \"a\\\" b", u"a\\", u"b"},
    {"two paths", u"prog.exe first.h second.h", u"first.h", u"second.h"},
    {"NUL ends the command line", std::u16string_view(u"prog.exe a\0b c", 14), u"a", u""},
    {"NUL ends an unclosed quote", std::u16string_view(u"prog.exe \"a b\0c", 15), u"a b", u""},
    {"pair inside an argument joins nothing", u"prog.exe a\"\"b", u"ab", u""},
    {"quoted blank is an argument", u"prog.exe \" \" b", u" ", u"b"},
    {"lone quote at the end is no argument", u"prog.exe \"", u"", u""},
    {"empty command line", u"", u"", u""},
};

TEST(GetParamStrTest, FollowsTheCommandLineRule) {
  for (const auto& c : kCases) {
    // Each failed expectation is tagged with the case name, so one failing row can be told from
    // the others.
    EXPECT_EQ(GetParamStr(c.commandLine, 1), c.first) << c.name;
    EXPECT_EQ(GetParamStr(c.commandLine, 2), c.second) << c.name;
  }
}

TEST(GetParamStrTest, ArgumentZeroIsTheProgramAsWritten) {
  EXPECT_EQ(GetParamStr(u"\"C:\\Program Files\\prog.exe\" a", 0), u"C:\\Program Files\\prog.exe");
  // Blanks before the program name are skipped like any other separator.
  EXPECT_EQ(GetParamStr(u"  prog a", 0), u"prog");
  // A negative index gives an empty string and does not read the line at all.
  EXPECT_EQ(GetParamStr(u"prog a", -1), u"");
}

}  // namespace
