// What the Wine suite needs around Torvalek.exe: one private Wine prefix, one
// wineserver and one Xvfb display for the whole run (started and stopped by
// the suite itself), and Windows programs run under Wine as child processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wine {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The Windows build and its helpers (wine-helpers/*.exe beside Torvalek.exe).
fs::path ProgramPath();
fs::path HelperPath(std::string_view name);

// The path as Windows programs under Wine see it (drive Z: is the root).
std::string WindowsPath(const fs::path& path);

struct WineOptions {
  fs::path workingDirectory;             // empty: the suite's own
  std::string locale = "en_US.UTF-8";    // LANG, which gives Wine its ANSI code page
  std::string debugChannels = "-all";    // WINEDEBUG
  bool withInput = false;                // a pipe on standard input, see CloseInput
  long fileSizeLimit = -1;               // bytes any file may grow to (RLIMIT_FSIZE)
};

// A Windows program run by `wine`, its output collected in files. Killed if it
// still runs when the object goes.
class WineProcess {
 public:
  WineProcess(const fs::path& program, const std::vector<std::string>& arguments,
              const WineOptions& options = {});
  ~WineProcess();
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;

  // The exit code; -1 when it did not end in time (it is then killed).
  int Wait(milliseconds timeout = milliseconds(60000));
  bool Running();
  // Waits until standard output holds `text`; false on timeout or exit.
  bool WaitForOutput(std::string_view text, milliseconds timeout = milliseconds(30000));
  void CloseInput();
  std::string Output() const;
  std::string Errors() const;

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  int input_ = -1;
  fs::path outputFile_, errorFile_;
};

// A Linux program beside the Windows ones (a watcher), its output in a file;
// stopped when the object goes.
class HostProcess {
 public:
  HostProcess(const std::vector<std::string>& argv, const fs::path& output);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

 private:
  pid_t pid_;
};

// Runs to the end and returns the exit code (-1 on timeout).
int RunWine(const fs::path& program, const std::vector<std::string>& arguments,
            const WineOptions& options = {});

// The ANSI code page that Wine gives a process under `locale`.
unsigned AnsiCodePageUnder(const std::string& locale);

// The display of the suite's Xvfb, e.g. ":7".
std::string Display();

}  // namespace wine
