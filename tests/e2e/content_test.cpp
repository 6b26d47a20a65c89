// Runs the shared table of content cases against the Linux program. Linux
// reads a file without a mark as Windows-1252, so every case applies.
#include <gtest/gtest.h>

#include "content_cases.h"
#include "harness.h"

namespace e2e {

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

namespace {

class ContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(ContentTest, RewrittenToTheExpectedBytes) {
  const ContentCase& c = GetParam();
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, c.input);
  EXPECT_TRUE(IsQuietSuccess(RunTorvalek({file.string()})));
  EXPECT_TRUE(SameBytes(c.expected, ReadFile(file)));
  EXPECT_EQ(EntryNames(scratch.path()), std::vector<std::string>{"program.h"})
      << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, ContentTest, testing::ValuesIn(ContentCases()),
                         [](const testing::TestParamInfo<ContentCase>& c) { return c.param.name; });

}  // namespace
}  // namespace e2e
