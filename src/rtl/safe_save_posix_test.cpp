#include "safe_save_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bytes.h"
#include "safe_save.h"
#include "sysutils.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOriginal = "N10 TOOL DEF 4 R0\nN20 M30\n";
constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr std::string_view kBody = "N10 ;ZelkSelvomarindak Varurezuv\r\nN20 M30\r\n";

int g_calls = 0;  // calls made to a fake, for fakes that fail only at some call

// Each test gets a directory with one file and the real system calls; the
// fakes it installs are removed again afterwards.
class SafeSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentSaveSystemCalls();
    g_calls = 0;
    std::string pattern = (fs::temp_directory_path() / "safe-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    target_ = directory_ / "program.h";
    std::ofstream(target_, std::ios::binary) << kOriginal;
    ::chmod(target_.c_str(), 0640);
  }
  void TearDown() override {
    CurrentSaveSystemCalls() = saved_;
    fs::remove_all(directory_);
  }

  std::string Content() const {
    std::ifstream file(target_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  ino_t Inode() const {
    struct stat info {};
    ::stat(target_.c_str(), &info);
    return info.st_ino;
  }
  void Save() { SaveFileContent(HostToUnicode(target_.string()), kMark, kBody); }

  SaveSystemCalls saved_{};
  fs::path directory_, target_;
};

ssize_t FailingWrite(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
ssize_t WriteStoringNothing(int, const void*, std::size_t) { return 0; }
// The first call stores a part; the next finds the disk full.
ssize_t WriteFailingPartWay(int fd, const void* data, std::size_t size) {
  if (g_calls++ == 0) return ::write(fd, data, size / 2 + 1);
  errno = ENOSPC;
  return -1;
}
int FailingFsync(int) {
  errno = EIO;
  return -1;
}
// Like close(2) on Linux: the descriptor is gone even when an error is reported.
int FailingClose(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}
int MkostempDenied(char*, int) {
  errno = EACCES;
  return -1;
}

TEST_F(SafeSaveTest, FailureAfterTheTemporaryKeepsTheOriginal) {
  const struct {
    const char* name;
    void (*install)(SaveSystemCalls&);
  } cases[] = {
      {"write fails", [](SaveSystemCalls& c) { c.write = FailingWrite; }},
      {"write stores nothing", [](SaveSystemCalls& c) { c.write = WriteStoringNothing; }},
      {"write fails part-way", [](SaveSystemCalls& c) { c.write = WriteFailingPartWay; }},
      {"fsync fails", [](SaveSystemCalls& c) { c.fsync = FailingFsync; }},
      {"close fails", [](SaveSystemCalls& c) { c.close = FailingClose; }},
      {"rename fails", [](SaveSystemCalls& c) { c.rename = FailingRename; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentSaveSystemCalls() = saved_;
    g_calls = 0;
    c.install(CurrentSaveSystemCalls());
    try {
      Save();
      ADD_FAILURE() << "no error raised";
    } catch (const EWriteError& error) {
      EXPECT_EQ(error.Message(), u"Stream write error");
    }
    EXPECT_EQ(Content(), kOriginal);
    EXPECT_EQ(Entries(), std::vector<std::string>{"program.h"});
  }
}

TEST_F(SafeSaveTest, NoTemporaryAllowedWritesInPlace) {
  CurrentSaveSystemCalls().mkostemp = MkostempDenied;
  const ino_t inode = Inode();
  Save();
  EXPECT_EQ(Content(), std::string(kMark) + std::string(kBody));
  EXPECT_EQ(Inode(), inode);
  EXPECT_EQ(Entries(), std::vector<std::string>{"program.h"});
}

// Any other reason not to create the temporary is an error; nothing is touched.
TEST_F(SafeSaveTest, TemporaryFailingOtherwiseIsACreateError) {
  CurrentSaveSystemCalls().mkostemp = [](char*, int) {
    errno = ENOSPC;
    return -1;
  };
  try {
    Save();
    ADD_FAILURE() << "no error raised";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), HostToUnicode("Cannot create file \"" + target_.string() +
                                             "\". No space left on device"));
  }
  EXPECT_EQ(Content(), kOriginal);
  EXPECT_EQ(Entries(), std::vector<std::string>{"program.h"});
}

// Writes may store fewer bytes than asked or be interrupted; the save goes on.
ssize_t ShortInterruptedWrite(int fd, const void* data, std::size_t size) {
  if (++g_calls % 3 == 0) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, data, size < 5 ? size : 5);
}

TEST_F(SafeSaveTest, ShortAndInterruptedWritesStillSaveEverything) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "by rename");
    CurrentSaveSystemCalls() = saved_;
    CurrentSaveSystemCalls().write = ShortInterruptedWrite;
    if (inPlace) CurrentSaveSystemCalls().mkostemp = MkostempDenied;
    std::ofstream(target_, std::ios::binary | std::ios::trunc) << kOriginal;
    Save();
    EXPECT_EQ(Content(), std::string(kMark) + std::string(kBody));
    struct stat info {};
    ::stat(target_.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

// Large content that lies at its file offset's place within a page goes to
// the disk directly, the bytes before and after the page boundaries through
// the cache; where the file system refuses direct writes, all of it does.
ssize_t WriteRefusingDirect(int fd, const void* data, std::size_t size) {
  if ((::fcntl(fd, F_GETFL) & O_DIRECT) != 0) {
    ++g_calls;
    errno = EINVAL;
    return -1;
  }
  return ::write(fd, data, size);
}

TEST_F(SafeSaveTest, LargeContentIsSavedExactlyWithOrWithoutDirectWrites) {
  ByteBuffer body(kMark.size(), (3 << 20) + 123);  // lies where the file offset lies in a page
  for (std::size_t i = 0; i < body.size(); ++i) body.data()[i] = static_cast<char>('a' + i % 23);
  const std::string expected = std::string(kMark) + std::string(body.view());
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "direct writes refused" : "direct writes");
    CurrentSaveSystemCalls() = saved_;
    g_calls = 0;
    if (refused) CurrentSaveSystemCalls().write = WriteRefusingDirect;
    SaveFileContent(HostToUnicode(target_.string()), kMark, body.view());
    EXPECT_EQ(Content(), expected);
    EXPECT_EQ(Entries(), std::vector<std::string>{"program.h"});
    if (refused) {
      EXPECT_EQ(g_calls, 1);
    }
  }
}

}  // namespace
