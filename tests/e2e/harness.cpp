/*
 * Runs the program under test in a forked child and inspects what it leaves on disk. RunTorvalek
 * builds the argument vector and a ChildSetup before the fork, so the child only has to apply them
 * and exec. Three close-on-exec pipes carry standard output, standard error and a start errno
 * back. The parent drains both streams until they close or the deadline passes, then WaitForChild
 * reaps the child or kills it. ScratchDirectory, AgeTree, Snapshot and AccessTimes let a test
 * compare a directory before and after a run, and the assertion helpers print hex or the expected
 * report on failure.
 */
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// Owns both ends of one pipe and closes whichever are still open when destroyed; when pipe2 fails
// both ends stay -1 and are never closed.
class Pipe {
 public:
  Pipe() {
    // Close-on-exec matters for the status pipe: a successful exec closes its write end, so the
    // parent then reads 0 bytes. dup2 clears the flag on descriptors 1 and 2, so output still
    // reaches the parent.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  // Resetting to -1 makes a second close, such as CloseWrite followed by the destructor, do
  // nothing.
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2];
};

// All the child needs, prepared before the fork.
struct ChildSetup {
  // Points into the strings of RunTorvalek's own vector and ends with a null pointer, as execv
  // requires; those strings must stay unchanged until the fork.
  std::vector<char*> argv;
  std::string workingDirectory;
  const RunOptions* options;
  bool dropPrivileges;
  uid_t uid;
  gid_t gid;
  // Write ends of the output, error and status pipes.
  int out, err, status;
};

// errno is saved before write can change it; _exit skips the exit handlers and stdio buffers
// copied from the parent.
[[noreturn]] void FailChild(int statusPipe) {
  const int error = errno;
  (void)!::write(statusPipe, &error, sizeof error);
  ::_exit(127);
}

// Runs in the forked child: only system calls from here to exec. A failure
// is sent to the parent through the status pipe, which exec closes.
[[noreturn]] void StartChild(const ChildSetup& setup) {
  auto fail = [&] { FailChild(setup.status); };
  // Standard input is /dev/null, so the program never waits on the test's own input.
  const int input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, 0) < 0) fail();
  if (::dup2(setup.out, 1) < 0 || ::dup2(setup.err, 2) < 0) fail();
  if (!setup.workingDirectory.empty() && ::chdir(setup.workingDirectory.c_str()) != 0) fail();
  const RunOptions& options = *setup.options;
  if (options.fileSizeLimit) {
    std::signal(SIGXFSZ, SIG_IGN);  // so that a write beyond the limit fails with EFBIG
    const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) fail();
  }
  if (options.addressSpaceLimit) {
    const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) fail();
  }
  if (setup.dropPrivileges) {
    // Groups and group id are dropped before the user id, because after setuid the process may no
    // longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(setup.gid) != 0 || ::setuid(setup.uid) != 0) {
      fail();
    }
  }
  ::execv(setup.argv[0], setup.argv.data());
  // Reached only when execv fails, so its errno is what the parent receives.
  FailChild(setup.status);
}

using Clock = std::chrono::steady_clock;

// Reads both streams until they close or the deadline passes.
bool Drain(int out, int err, std::string& outText, std::string& errText,
           Clock::time_point deadline) {
  // Both streams are read together so that a child filling one pipe never blocks while the parent
  // waits on the other.
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&outText, &errText};
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The return value is not used by RunTorvalek; WaitForChild sees the same deadline and kills
    // the child.
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll error other than EINTR, or a poll timeout, stops draining.
    if (ready <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // End of file or a read error retires that stream; poll ignores a negative descriptor.
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      texts[i]->append(buffer, static_cast<std::size_t>(got));
    }
  }
  return true;
}


// Stops silently at the first error instead of throwing; entries come in directory order, which is
// why callers sort.
void ForEachEntry(const fs::path& directory, auto&& visit) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    visit(it->path());
  }
}

// Read without changing the file's access time, which tells whether the
// program read it.
std::string Digest(const fs::path& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return "-";
  // Files above 64 MiB are not read, so two such files differing only in content look alike.
  if (info.st_size > (64 << 20)) return "large";
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | O_NOATIME);
  // O_NOATIME is refused with EPERM for files we neither own nor may override, and this fallback
  // read can then change the access time.
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), flags);  // not our file
  if (fd < 0) return "unreadable";
  std::string content;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::to_string(std::hash<std::string>{}(content));
}

// lstat describes a link itself, not its target; the change time also catches chmod and chown.
std::string Describe(const fs::path& path, const std::string& name) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return name + " (gone)";
  std::ostringstream line;
  line << name << " mode=" << std::oct << info.st_mode << std::dec << " ino=" << info.st_ino
       << " links=" << info.st_nlink << " owner=" << info.st_uid << ":" << info.st_gid
       << " size=" << info.st_size << " mtime=" << info.st_mtim.tv_sec << "."
       << info.st_mtim.tv_nsec << " ctime=" << info.st_ctim.tv_sec << "." << info.st_ctim.tv_nsec
       << " content=" << Digest(path, info);
  if (S_ISLNK(info.st_mode)) line << " target=" << fs::read_symlink(path).string();
  return line.str();
}

}  // namespace

int WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, bool* timedOut) {
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, so the loop polls every 2 ms until the
    // deadline.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      *timedOut = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed at the timeout by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunResult RunTorvalek(const RunOptions& options) {
  std::vector<std::string> arguments = {TORVALEK_PROGRAM};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  // Privileges are dropped only under root; otherwise the unprivileged ids are our own and nothing
  // changes.
  ChildSetup setup{{},
                   options.workingDirectory.string(),
                   &options,
                   options.unprivileged && RunsAsRoot(),
                   UnprivilegedUid(),
                   UnprivilegedGid(),
                   -1,
                   -1,
                   -1};
  for (auto& argument : arguments) setup.argv.push_back(argument.data());
  setup.argv.push_back(nullptr);

  Pipe out, err, status;
  setup.out = out.write();
  setup.err = err.write();
  setup.status = status.write();
  const auto deadline = Clock::now() + options.timeout;
  const pid_t pid = ::fork();
  // With no child, startError holds fork's errno and exitCode stays -1.
  if (pid < 0) return RunResult{-1, false, errno, {}, {}};
  if (pid == 0) StartChild(setup);
  // The parent must close its write ends, or Drain would never see end of file and the status read
  // would block.
  out.CloseWrite();
  err.CloseWrite();
  status.CloseWrite();

  RunResult result;
  Drain(out.read(), err.read(), result.out, result.err, deadline);
  result.exitCode = WaitForChild(pid, deadline, &result.timedOut);
  int startError = 0;
  // A whole int means the child failed before or at exec; a successful exec leaves the pipe empty
  // and read returns 0.
  if (::read(status.read(), &startError, sizeof startError) == sizeof startError) {
    result.startError = startError;
  }
  return result;
}

RunResult RunTorvalekUnprivileged(std::vector<std::string> arguments, fs::path workingDirectory) {
  RunOptions options(std::move(arguments), std::move(workingDirectory));
  options.unprivileged = true;
  return RunTorvalek(options);
}

bool RunsAsRoot() { return ::geteuid() == 0; }

uid_t UnprivilegedUid() {
  if (!RunsAsRoot()) return ::geteuid();
  const passwd* nobody = ::getpwnam("nobody");
  // 65534 is used when the passwd database has no "nobody".
  return nobody ? nobody->pw_uid : 65534;
}

gid_t UnprivilegedGid() {
  if (!RunsAsRoot()) return ::getegid();
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_gid : 65534;
}

void GiveToUnprivilegedUser(const fs::path& path) {
  if (!RunsAsRoot()) return;
  ASSERT_EQ(::lchown(path.c_str(), UnprivilegedUid(), UnprivilegedGid()), 0) << path;
}

bool UnprivilegedUserCanRun() {
  // Computed once per process, on the first call, by running the program without arguments as the
  // unprivileged user.
  static const bool canRun = [] {
    const RunResult result = RunTorvalekUnprivileged({});
    return result.startError == 0 && result.exitCode == 0;
  }();
  return canRun;
}

ScratchDirectory::ScratchDirectory() {
  // mkdtemp replaces the six X characters in place and creates the directory with mode 0700.
  std::string pattern = (fs::temp_directory_path() / "torvalek-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  // A canonical path lets tests build expected messages that match the normalised path the program
  // reports.
  path_ = fs::canonical(pattern);
  ::chmod(path_.c_str(), 0755);  // reachable by the unprivileged user
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  // Each directory is visited before the iterator descends into it, so restoring 0700 first lets
  // its contents be listed and removed; clearing the immutable flag lets remove_all delete the
  // entry.
  ForEachEntry(path_, [](const fs::path& entry) {
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) ::chmod(entry.c_str(), 0700);
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) SetImmutable(entry, false);
  });
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << "cannot write " << path;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

fs::path UnprivilegedWorkFile(const ScratchDirectory& scratch, std::string_view name,
                              std::string_view bytes, mode_t mode) {
  const fs::path work = scratch / "work";
  fs::create_directory(work);
  const fs::path file = work / name;
  WriteFile(file, bytes);
  SetFileMode(file, mode);
  GiveToUnprivilegedUser(work);
  GiveToUnprivilegedUser(file);
  return file;
}

void SetFileMode(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }

void AgeTree(const fs::path& directory) {
  // Access and modification times both get the same fixed value.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  // AT_SYMLINK_NOFOLLOW ages a link itself rather than its target.
  auto age = [&](const fs::path& entry) {
    ::utimensat(AT_FDCWD, entry.c_str(), past, AT_SYMLINK_NOFOLLOW);
  };
  // Entries first: the directory's own time is the last one set.
  ForEachEntry(directory, age);
  age(directory);
}

bool SetImmutable(const fs::path& path, bool immutable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The flags are read first so that only the immutable bit changes.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

std::string Snapshot(const fs::path& directory) {
  std::vector<std::string> lines = {Describe(directory, ".")};
  ForEachEntry(directory, [&](const fs::path& entry) {
    lines.push_back(Describe(entry, fs::relative(entry, directory).string()));
  });
  // The root's own line stays first; the rest are sorted because iteration order is unspecified.
  std::sort(lines.begin() + 1, lines.end());
  std::string snapshot;
  for (const auto& line : lines) snapshot += line + "\n";
  return snapshot;
}

std::string AccessTimes(const fs::path& directory) {
  std::vector<std::string> lines;
  ForEachEntry(directory, [&](const fs::path& entry) {
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // Whole seconds only, so a read within the aged second would not show; AgeTree's fixed past
    // value avoids that.
    lines.push_back(fs::relative(entry, directory).string() + " read at " +
                    std::to_string(info.st_atim.tv_sec));
  });
  std::sort(lines.begin(), lines.end());
  std::string times;
  for (const auto& line : lines) times += line + "\n";
  return times;
}

std::vector<std::string> EntryNames(const fs::path& directory) {
  std::vector<std::string> names;
  // Not recursive, and unlike ForEachEntry it throws when the directory cannot be read.
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string HexDump(std::string_view bytes) {
  std::string dump;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[i]));
    dump += pair;
    // 32 bytes per line, each shown as two uppercase hex digits.
    dump += (i % 32 == 31) ? '\n' : ' ';
  }
  return dump;
}

testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  // When one side is a prefix of the other, the offset is the shorter length: expected "abc"
  // against "ab" gives 2.
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t at = static_cast<std::size_t>(e - expected.begin());
  // Whole contents when small, else a window around the first difference.
  const bool small = expected.size() <= 512 && actual.size() <= 512;
  // Offset 100 in large contents shows bytes 68 to 163, up to 96 bytes each side.
  const std::size_t from = small ? 0 : (at > 32 ? at - 32 : 0);
  const std::size_t length = small ? std::string_view::npos : 96;
  return testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << "); shown from offset " << from << "\nexpected:\n"
         << HexDump(expected.substr(std::min(from, expected.size()), length)) << "\nactual:\n"
         << HexDump(actual.substr(std::min(from, actual.size()), length));
}

testing::AssertionResult IsErrorReport(const RunResult& result, std::string_view className,
                                       std::string_view message) {
  if (result.timedOut) return testing::AssertionFailure() << "the program did not end in time";
  // The module name is the program file's name, taken from the build path.
  const std::string module = fs::path(TORVALEK_PROGRAM).filename().string();
  const std::string head = "Exception " + std::string(className) + " in module " + module + " at ";
  // The report is head, eight address characters, a dot, CR LF, the message and CR LF; an exact
  // size check rules out any extra text.
  const std::string tail = ".\r\n" + std::string(message) + "\r\n";
  const std::string& err = result.err;
  const bool addressIsHex =
      err.size() >= head.size() + 8 &&
      std::all_of(err.begin() + static_cast<std::ptrdiff_t>(head.size()),
                  err.begin() + static_cast<std::ptrdiff_t>(head.size() + 8), [](char c) {
                    // Only digits and uppercase A to F count as an address.
                    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
                  });
  if (result.exitCode == 1 && result.out.empty() && err.size() == head.size() + 8 + tail.size() &&
      err.starts_with(head) && addressIsHex && err.ends_with(tail)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "exit code " << result.exitCode << ", stdout \"" << result.out
         << "\"\nexpected stderr: " << testing::PrintToString(head + "XXXXXXXX" + tail)
         << "\n  actual stderr: " << testing::PrintToString(err);
}

testing::AssertionResult IsQuietSuccess(const RunResult& result) {
  // A timeout, a start error or any output on either stream fails the check.
  if (!result.timedOut && result.startError == 0 && result.exitCode == 0 && result.out.empty() &&
      result.err.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "exit code " << result.exitCode << (result.timedOut ? " (timed out)" : "")
         << ", start error " << result.startError << ", stdout "
         << testing::PrintToString(result.out) << ", stderr " << testing::PrintToString(result.err);
}

}  // namespace e2e
