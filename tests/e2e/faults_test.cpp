// Files the program must refuse or cannot write: each run reports the error
// on standard error, exits 1 and leaves the file exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>

#include "harness.h"

namespace e2e {
namespace {

using namespace std::string_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// The open error names the file by its full, normalised path however the
// argument spells it.
TEST(OpenErrorTest, ReportNamesTheFullPath) {
  SKIP_UNLESS_UNPRIVILEGED_USER_CAN_RUN();
  ScratchDirectory scratch;
  const fs::path work = scratch / "work";
  fs::create_directories(work / "sub");
  const fs::path file = work / "f.nc";
  WriteFile(file, "TOOL DEF 4 R0\n");
  SetFileMode(file, 0);  // the unprivileged user may not open it
  for (const fs::path& path : {work, work / "sub", file}) GiveToUnprivilegedUser(path);
  AgeTree(scratch.path());
  const std::string before = Snapshot(scratch.path());

  const std::string spellings[] = {"./sub/../f.nc", "f.nc", "sub/./..//f.nc", "../work/f.nc",
                                   "/" + file.string()};
  for (const std::string& argument : spellings) {
    SCOPED_TRACE(argument);
    EXPECT_TRUE(IsErrorReport(RunTorvalekUnprivileged({argument}, work), "EFOpenError",
                              "Cannot open file " + Quoted(file) + ". Permission denied."));
  }
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

// A FIFO would block a reader until a writer comes; its name is reported as
// the bytes it was given, UTF-8 or not.
TEST(OpenErrorTest, OnlyRegularFilesAreRead) {
  ScratchDirectory scratch;
  const fs::path fifo = scratch / "fifo.nc";
  const fs::path otherFifo = scratch / "caf\xE9.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(otherFifo.c_str(), 0644), 0);
  for (const fs::path& path : {fifo, otherFifo, fs::path("/dev/null")}) {
    SCOPED_TRACE(path);
    RunOptions options{{path.string()}};
    options.timeout = std::chrono::seconds(10);  // a reader waiting for a writer would hang
    EXPECT_TRUE(IsErrorReport(RunTorvalek(options), "EFOpenError",
                              "Cannot open file " + Quoted(path) + ". Not a regular file."));
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(OpenErrorTest, LongReportIsCutAfter1024Characters) {
  ScratchDirectory scratch;
  fs::path fifo = scratch.path();
  for (int level = 0; level < 5; ++level) fifo /= std::string(200, 'd');
  fs::create_directories(fifo);
  fifo /= "fifo.nc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const RunResult result = RunTorvalek({fifo.string()});
  const std::string head = "Exception EFOpenError in module torvalek at ";
  const std::string message = "\r\nCannot open file " + Quoted(fifo) + ". Not a regular file.\r\n";
  ASSERT_EQ(result.exitCode, 1);
  ASSERT_EQ(result.err.size(), 1024u) << result.err;
  EXPECT_EQ(result.err.substr(0, head.size()), head);
  EXPECT_EQ(result.err.substr(head.size() + 9), message.substr(0, 1024 - head.size() - 9));
}

// The load must get the file's whole content or fail. Kernel pseudo-files
// show it, their size being a guess: run unprivileged, so that a program that
// went on to the save could not write them.
TEST(ReadErrorTest, FileWhoseSizeIsWrongIsRefused) {
  SKIP_UNLESS_UNPRIVILEGED_USER_CAN_RUN();
  const struct {
    const char* path;
    std::uintmax_t size;  // as the system reports it
    const char* reason;
  } cases[] = {
      {"/proc/version", 0, "The file holds more bytes than its size says."},
      {"/sys/devices/system/cpu/online", 4096, "The file ended before all of its bytes were read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::error_code error;
    if (!fs::is_regular_file(c.path, error) || fs::file_size(c.path, error) != c.size ||
        ReadFile(c.path).empty()) {
      std::cout << "skipped: " << c.path << " is not here as expected\n";
      continue;
    }
    EXPECT_TRUE(IsErrorReport(RunTorvalekUnprivileged({c.path}), "EReadError",
                              "Cannot read file \"" + std::string(c.path) + "\". " + c.reason));
  }
}

// Refused before anything is read: sparse files cost nothing here, and a
// program that read them would take far longer than the timeout allows.
TEST(RangeErrorTest, FilesOfTwoGigabytesAndMoreAreRefused) {
  const std::uintmax_t sizes[] = {2147483640, 2147483648, 4294967296, 4294967306};
  for (const std::uintmax_t size : sizes) {
    SCOPED_TRACE(size);
    ScratchDirectory scratch;
    const fs::path file = scratch / "huge.nc";
    WriteFile(file, "TOOL DEF 4 R0\n");
    fs::resize_file(file, size);
    AgeTree(scratch.path());
    const std::string before = Snapshot(scratch.path());
    RunOptions options{{file.string()}};
    options.timeout = std::chrono::seconds(10);
    EXPECT_TRUE(IsErrorReport(RunTorvalek(options), "ERangeError", "Range check error."));
    EXPECT_EQ(Snapshot(scratch.path()), before);
  }
}

// Decoding such files would lose bytes, so they are refused instead.
TEST(EncodingErrorTest, UndecodableFilesAreRefused) {
  const std::string utf8 =
      "Cannot read file %. The file begins with the UTF-8 byte-order mark "
      "but holds invalid UTF-8 at byte ";
  const std::string odd =
      "Cannot read file %. The file begins with a UTF-16 byte-order mark but "
      "its length is odd.";
  const struct {
    const char* name;
    std::string bytes;
    std::string message;  // % stands for the quoted path
  } cases[] = {
      {"lone continuation byte",
       "\xEF\xBB\xBF"
       "a\x80\n",
       utf8 + "4."},
      {"overlong form", "\xEF\xBB\xBF\xC0\xAF", utf8 + "3."},
      {"encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", utf8 + "3."},
      {"beyond U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", utf8 + "3."},
      {"sequence cut short at the end",
       "\xEF\xBB\xBF"
       "a\xE2\x82",
       utf8 + "4."},
      {"Windows-1252 text after the mark",
       "\xEF\xBB\xBFGr\xFC\xDF"
       "e\r\n",
       utf8 + "5."},
      {"odd UTF-16 LE",
       "\xFF\xFE"
       "a\0b"s,
       odd},
      {"odd UTF-16 BE", "\xFE\xFF\0a\0"s, odd},
      {"UTF-16 LE mark and one byte", "\xFF\xFE\n", odd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const fs::path file = scratch / "program.h";
    WriteFile(file, c.bytes);
    AgeTree(scratch.path());
    const std::string before = Snapshot(scratch.path());
    std::string message = c.message;
    message.replace(message.find('%'), 1, Quoted(file));
    EXPECT_TRUE(IsErrorReport(RunTorvalek({file.string()}), "EEncodingError", message));
    EXPECT_EQ(Snapshot(scratch.path()), before);
  }
}

TEST(CreateErrorTest, ImmutableFileIsLeftAlone) {
  if (!RunsAsRoot()) GTEST_SKIP() << "setting the immutable flag needs root";
  ScratchDirectory scratch;
  const fs::path file = scratch / "locked.nc";
  WriteFile(file, "TOOL DEF 4 R0\n");
  if (!SetImmutable(file, true)) GTEST_SKIP() << "this file system has no immutable flag";
  AgeTree(scratch.path());
  const std::string before = Snapshot(scratch.path());
  EXPECT_TRUE(IsErrorReport(RunTorvalek({file.string()}), "EFCreateError",
                            "Cannot create file " + Quoted(file) + ". Operation not permitted."));
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

// The load succeeds, the save may not open the file for writing.
TEST(CreateErrorTest, ReadOnlyFileIsLeftAlone) {
  SKIP_UNLESS_UNPRIVILEGED_USER_CAN_RUN();
  ScratchDirectory scratch;
  const fs::path file = UnprivilegedWorkFile(scratch, "read-only.nc", "TOOL DEF 4 R0\n", 0444);
  AgeTree(scratch.path());
  const std::string before = Snapshot(scratch.path());
  EXPECT_TRUE(IsErrorReport(RunTorvalekUnprivileged({file.string()}), "EFCreateError",
                            "Cannot create file " + Quoted(file) + ". Permission denied."));
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

// A write that fails (here at the file-size limit, as on a full disk) leaves
// the original whole and no temporary file behind.
TEST(WriteErrorTest, FailedWriteKeepsTheOriginal) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "long.nc";
  std::string content;
  while (content.size() < 64 * 1024) content += "N10 TOOL DEF 4 R0 X1\n";
  WriteFile(file, content);
  RunOptions options{{file.string()}};
  options.fileSizeLimit = 16 * 1024;
  EXPECT_TRUE(IsErrorReport(RunTorvalek(options), "EWriteError", "Stream write error."));
  EXPECT_TRUE(SameBytes(content, ReadFile(file)));
  EXPECT_EQ(EntryNames(scratch.path()), std::vector<std::string>{"long.nc"});
}

// Memory runs out while the file is read, or later while its lines are
// joined: either way before the file is touched.
TEST(OutOfMemoryTest, FileTooLargeForMemoryIsLeftAlone) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
  ScratchDirectory scratch;
  const fs::path file = scratch / "large.nc";
  std::string content;
  content.reserve(40 << 20);
  while (content.size() < (40 << 20)) content += "N10 G1 X0 TOOL DEF 4 R0\n";
  WriteFile(file, content);
  AgeTree(scratch.path());
  const std::string before = Snapshot(scratch.path());
  for (const rlim_t limit : {rlim_t{24} << 20, rlim_t{64} << 20}) {
    SCOPED_TRACE(limit);
    RunOptions options{{file.string()}};
    options.addressSpaceLimit = limit;
    EXPECT_TRUE(IsErrorReport(RunTorvalek(options), "EOutOfMemory", "Out of memory."));
  }
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

}  // namespace
}  // namespace e2e
