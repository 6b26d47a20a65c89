// What the end-to-end tests need around the real program: running it in a
// child process (with limits, as another user, with a timeout), scratch
// directories, and byte-exact checks that print hex on failure.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct RunOptions {
  explicit RunOptions(std::vector<std::string> args = {}, fs::path directory = {})
      : arguments(std::move(args)), workingDirectory(std::move(directory)) {}

  std::vector<std::string> arguments;       // after the program's name
  fs::path workingDirectory;                // empty: the test's own
  bool unprivileged = false;                // as "nobody" when the tests run as root
  std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE, with SIGXFSZ ignored
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS
  std::chrono::milliseconds timeout{30000};
};

struct RunResult {
  int exitCode = -1;      // 128 + signal when a signal ended the child
  bool timedOut = false;  // killed after the timeout
  int startError = 0;     // errno when the child could not be set up or started
  std::string out, err;
};

RunResult RunTorvalek(const RunOptions& options);

// Waits for a child until the deadline and kills it after that (*timedOut is
// then set). Its exit code; 128 + signal when a signal ended it; -1 when it
// cannot be waited for.
int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timedOut);
inline RunResult RunTorvalek(std::vector<std::string> arguments) {
  return RunTorvalek(RunOptions{std::move(arguments)});
}

// Runs as the unprivileged user (see below).
RunResult RunTorvalekUnprivileged(std::vector<std::string> arguments,
                                  fs::path workingDirectory = {});

bool RunsAsRoot();
// The unprivileged user's ids: "nobody" when we are root, else ourselves.
uid_t UnprivilegedUid();
gid_t UnprivilegedGid();
// Hands `path` (not a link's target) to the unprivileged user when we are root.
void GiveToUnprivilegedUser(const fs::path& path);
// False where the unprivileged user cannot run the program (a build tree
// that only root may enter); those tests skip.
bool UnprivilegedUserCanRun();
#define SKIP_UNLESS_UNPRIVILEGED_USER_CAN_RUN()                        \
  if (!UnprivilegedUserCanRun())                                       \
  GTEST_SKIP() << "the unprivileged user cannot run " TORVALEK_PROGRAM \
                  " (a build directory only root may enter)"

// A fresh directory, canonical and open to every user, removed with all it
// holds at the end (immutable flags and missing permissions undone first).
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, std::string_view bytes);
std::string ReadFile(const fs::path& path);
// A directory "work" in `scratch` holding the file `name` with `bytes` and
// `mode`, both handed to the unprivileged user; the file's path.
fs::path UnprivilegedWorkFile(const ScratchDirectory& scratch, std::string_view name,
                              std::string_view bytes, mode_t mode);
void SetFileMode(const fs::path& path, mode_t mode);
// Sets the modification times of `directory` and of all it holds to a fixed
// point in the past, so that any later write or new entry shows.
void AgeTree(const fs::path& directory);
// Sets or clears the immutable flag; false where the file system or our
// privileges do not allow it.
bool SetImmutable(const fs::path& path, bool immutable);

// Every entry below `directory` with its type, mode, owner, size, time of
// last change, link target and a digest of its content (for files up to
// 64 MiB), one line each, sorted: equal snapshots mean nothing was touched.
std::string Snapshot(const fs::path& directory);
// The access times of the regular files below `directory`: after AgeTree, a
// later read shows (where the file system keeps access times; Snapshot reads
// without changing them).
std::string AccessTimes(const fs::path& directory);
// Names of the entries directly in `directory`, sorted.
std::vector<std::string> EntryNames(const fs::path& directory);

std::string HexDump(std::string_view bytes);
// Byte-for-byte equality, showing both sides in hex when they differ.
testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual);

// The program's error report on standard error: the header with the class,
// the module "torvalek" and an address of eight hex digits, then exactly
// `message` and CR LF; nothing on standard output; exit code 1.
testing::AssertionResult IsErrorReport(const RunResult& result, std::string_view className,
                                       std::string_view message);
// A normal run: exit code 0 and nothing on either stream.
testing::AssertionResult IsQuietSuccess(const RunResult& result);

}  // namespace e2e
