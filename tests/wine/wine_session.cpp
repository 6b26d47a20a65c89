/*
 * Starts child processes with fork and exec, their standard output and errors sent to files, and
 * wraps them for the Wine tests. A global test environment runs before any test: it locks the work
 * directory, wipes it, starts Xvfb and reads back its display number, sets the Wine variables that
 * every later child inherits, then starts a persistent wineserver and boots a fresh prefix.
 * TearDown stops the wineserver first, then Xvfb. WineProcess and HostProcess use the same Start;
 * WineProcess reaps its child once and keeps the exit code for later calls.
 */
#include "wine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "e2e/harness.h"

namespace wine {
namespace {

using Clock = std::chrono::steady_clock;

// How to start a child process. Output goes to files, not pipes: the
// wineserver's helper processes inherit and keep them open.
struct ChildSetup {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // "NAME=value" changes
  fs::path directory, output, errors;
  int input = -1;                        // standard input; /dev/null when -1
  int passedAsFd3 = -1;
  long fileSizeLimit = -1;               // RLIMIT_FSIZE, with SIGXFSZ ignored
};

// The argument vector is built before fork, so the child does nothing but set up descriptors and
// exec. On fork failure the parent gets -1, which the pid_ > 0 checks treat as no child.
pid_t Start(const ChildSetup& setup) {
  std::vector<char*> args;
  for (const auto& arg : setup.argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only what exec needs from here on.
  for (const auto& setting : setup.environment) ::putenv(const_cast<char*>(setting.c_str()));
  const int out = ::open(setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(setup.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = setup.input >= 0 ? setup.input : ::open("/dev/null", O_RDONLY);
  // Exit code 126 marks a failed setup, and 127 a failed exec.
  if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(err, 2) < 0) {
    ::_exit(126);
  }
  if (setup.passedAsFd3 >= 0 && ::dup2(setup.passedAsFd3, 3) < 0) ::_exit(126);
  if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) ::_exit(126);
  if (setup.fileSizeLimit >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
    const rlim_t limit = static_cast<rlim_t>(setup.fileSizeLimit);
    const rlimit limits{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &limits) != 0) ::_exit(126);
  }
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The child's exit code; -1 when it had to be killed.
int WaitFor(pid_t pid, milliseconds timeout) {
  bool timedOut = false;
  const int code = e2e::WaitForChild(pid, Clock::now() + timeout, &timedOut);
  return timedOut ? -1 : code;
}

// One prefix, one wineserver and one Xvfb for the whole run.
class WineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    for (const fs::path& needed : {ProgramPath(), HelperPath("launcher")}) {
      ASSERT_TRUE(fs::exists(needed))
          << needed << " is missing: build the Windows program first with\n"
          << "  cmake --preset win32 && cmake --build --preset win32";
    }
    // Each step stops SetUp on its first fatal failure, so Wine is never started without a
    // display.
    ASSERT_NO_FATAL_FAILURE(TakeWorkDirectory());
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    ASSERT_NO_FATAL_FAILURE(StartWine());
  }

  void TearDown() override {
    if (wineserver_ > 0) {
      // Asks the server to quit, then reaps the wineserver child started in StartWine.
      RunTool({"wineserver", "-k"});
      WaitFor(wineserver_, milliseconds(20000));
    }
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      WaitFor(xvfb_, milliseconds(10000));
    }
  }

  std::string display;

 private:
  fs::path Work() const { return fs::path(TORVALEK_WINE_WORK_DIR); }

  int RunTool(const std::vector<std::string>& argv) {
    // Every tool run truncates tool.out and tool.err, so an error read right after a call shows
    // only that call's messages.
    return WaitFor(Start({argv, {}, {}, Work() / "tool.out", Work() / "tool.err"}),
                   milliseconds(300000));
  }

  // One run at a time per build tree: the prefix is made anew for each.
  void TakeWorkDirectory() {
    fs::create_directories(Work());
    // The lock file sits beside the work directory, so the remove_all below leaves it in place.
    // LOCK_NB makes a second run fail at once instead of waiting. O_CLOEXEC closes it in every
    // exec'd child.
    lock_ = ::open((Work().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0)
        << "another run of the Wine suite is using " << Work();
    fs::remove_all(Work());
    fs::create_directories(Work());
  }

  // Xvfb picks a free display and writes its number to descriptor 3.
  void StartDisplay() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ChildSetup xvfb{{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                    {}, {}, Work() / "xvfb.out", Work() / "xvfb.err"};
    xvfb.passedAsFd3 = fds[1];
    xvfb_ = Start(xvfb);
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << e2e::ReadFile(Work() / "xvfb.err");
    display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
  }

  // A fresh prefix for each run; its wineserver stays up until TearDown.
  void StartWine() {
    const fs::path prefix = Work() / "prefix";
    fs::remove_all(prefix);
    fs::create_directories(prefix);
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ::setenv("WINEARCH", "win32", 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no Mono or Gecko installer
    ::unsetenv("LC_ALL");
    // Foreground and persistent, so it stays up between runs and remains this process's child for
    // TearDown to reap.
    wineserver_ = Start(
        {{"wineserver", "-f", "-p"}, {}, {}, Work() / "wineserver.out", Work() / "wineserver.err"});
    ASSERT_EQ(RunTool({"wine", "wineboot", "-i"}), 0)
        << "wineboot failed: " << e2e::ReadFile(Work() / "tool.err");
    // +relay then shows the one call that the report's box is made by.
    ASSERT_EQ(RunTool({"wine", "reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude",
                       "/t", "REG_SZ", "/d", "user32.MessageBoxW", "/f"}),
              0);
  }

  int lock_ = -1;
  pid_t xvfb_ = -1;
  pid_t wineserver_ = -1;
};

// Registered during static initialization; Google Test owns the object. Display() reads it.
WineEnvironment* const g_environment =
    static_cast<WineEnvironment*>(testing::AddGlobalTestEnvironment(new WineEnvironment));

}  // namespace

fs::path ProgramPath() { return fs::path(TORVALEK_WIN32_DIR) / "Torvalek.exe"; }

fs::path HelperPath(std::string_view name) {
  return fs::path(TORVALEK_WIN32_DIR) / "wine-helpers" / (std::string(name) + ".exe");
}

std::string WindowsPath(const fs::path& path) {
  // For example, "/tmp/x/a.h" becomes "Z:\tmp\x\a.h".
  std::string windows = "Z:" + fs::absolute(path).string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

std::string Display() { return g_environment->display; }

WineProcess::WineProcess(const fs::path& program, const std::vector<std::string>& arguments,
                         const WineOptions& options) {
  static int serial = 0;
  const fs::path work(TORVALEK_WINE_WORK_DIR);
  // Each process gets its own numbered files, starting at run1, so an earlier process's output
  // stays readable.
  outputFile_ = work / ("run" + std::to_string(++serial) + ".out");
  errorFile_ = work / ("run" + std::to_string(serial) + ".err");
  std::vector<std::string> argv = {"wine", program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int input[2] = {-1, -1};
  // Both ends start close-on-exec and only the read end is made inheritable. The child then holds
  // no write end, and closing input_ gives it end of file. If pipe2 fails, the child reads
  // /dev/null.
  if (options.withInput && ::pipe2(input, O_CLOEXEC) == 0) {
    ::fcntl(input[0], F_SETFD, 0);  // the child's end survives exec
  }
  ChildSetup setup{argv, {"LANG=" + options.locale, "WINEDEBUG=" + options.debugChannels},
                   options.workingDirectory, outputFile_, errorFile_};
  setup.input = input[0];
  setup.fileSizeLimit = options.fileSizeLimit;
  pid_ = Start(setup);
  // The parent keeps only the write end.
  if (input[0] >= 0) ::close(input[0]);
  input_ = input[1];
}

WineProcess::~WineProcess() {
  CloseInput();
  // A zero timeout kills a child that is still running.
  if (pid_ > 0) Wait(milliseconds(0));
}

int WineProcess::Wait(milliseconds timeout) {
  // Only the first call reaps; later calls return the stored code.
  if (pid_ > 0) {
    exitCode_ = WaitFor(pid_, timeout);
    pid_ = -1;
  }
  return exitCode_;
}

bool WineProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  // A child ended by a signal records -1.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

bool WineProcess::WaitForOutput(std::string_view text, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Output().find(text) == std::string::npos) {
    // The check is repeated after the last read, so text written just before the exit still
    // counts.
    if (!Running() || Clock::now() > deadline) return Output().find(text) != std::string::npos;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

void WineProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

// The helpers' C run-time ends their lines in CR LF; the CRs are dropped.
std::string WineProcess::Output() const {
  std::string text = e2e::ReadFile(outputFile_);
  std::erase(text, '\r');
  return text;
}
std::string WineProcess::Errors() const { return e2e::ReadFile(errorFile_); }

HostProcess::HostProcess(const std::vector<std::string>& argv, const fs::path& output)
    : pid_(Start({argv, {}, {}, output, output.string() + ".err"})) {}

HostProcess::~HostProcess() {
  ::kill(pid_, SIGTERM);
  WaitFor(pid_, milliseconds(5000));
}

int RunWine(const fs::path& program, const std::vector<std::string>& arguments,
            const WineOptions& options) {
  return WineProcess(program, arguments, options).Wait();
}

unsigned AnsiCodePageUnder(const std::string& locale) {
  WineOptions options;
  options.locale = locale;
  WineProcess probe(HelperPath("acp_probe"), {}, options);
  probe.Wait();
  // strtoul reads the leading digits, so "1252\n" gives 1252; empty output gives 0.
  return static_cast<unsigned>(std::strtoul(probe.Output().c_str(), nullptr, 10));
}

}  // namespace wine
