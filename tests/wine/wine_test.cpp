// The Windows program, Torvalek.exe, run under Wine: the shared content
// table, the command-line rule through an exact raw command line, the error
// report's box read back from the screen, the ANSI code pages, and the shape
// of the executable itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "e2e/content_cases.h"
#include "e2e/harness.h"
#include "wine_session.h"

namespace e2e {
void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }
}  // namespace e2e

namespace wine {
namespace {

using e2e::ReadFile;
using e2e::SameBytes;
using e2e::ScratchDirectory;
using e2e::WriteFile;

const std::string kUnstamped = "N10 TOOL DEF 4 R0\nN20 M30\n";
const std::string kStamped = "N10 ;ZelkSelvomarindak Varurezuv\r\nN20 M30\r\n";

int RunTorvalekOn(const fs::path& file, const WineOptions& options = {}) {
  return RunWine(ProgramPath(), {WindowsPath(file)}, options);
}

// --- the shared content table --------------------------------------------

class ContentTest : public testing::TestWithParam<e2e::ContentCase> {};

TEST_P(ContentTest, RewrittenToTheExpectedBytes) {
  const e2e::ContentCase& c = GetParam();
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, c.input);
  EXPECT_EQ(RunTorvalekOn(file), 0);
  EXPECT_TRUE(SameBytes(c.expected, ReadFile(file)));
  EXPECT_EQ(e2e::EntryNames(scratch.path()), std::vector<std::string>{"program.h"})
      << "a temporary file was left behind";
}

// The suite's Wine runs in a locale whose ANSI code page is Windows-1252, so
// every case of the table applies.
INSTANTIATE_TEST_SUITE_P(Table, ContentTest, testing::ValuesIn(e2e::ContentCases()),
                         [](const auto& c) { return c.param.name; });

TEST(AnsiCodePage, SuiteLocaleGivesWindows1252) {
  EXPECT_EQ(AnsiCodePageUnder(WineOptions().locale), 1252u);
}

// --- the command line, passed raw through CreateProcessW -----------------

struct CommandLineCase {
  std::string name;
  std::vector<std::string> files;        // created with kUnstamped in the scratch directory
  std::string afterProgramName;          // the raw rest of the command line, UTF-8
  std::vector<std::string> rewritten;    // of `files`, those that must come back stamped
};

std::vector<CommandLineCase> CommandLineCases() {
  const std::string nbsp = "\xC2\xA0";
  return {
      {"QuotedPathWithBlanks", {"my prog.h"}, " \"my prog.h\"", {"my prog.h"}},
      {"UnquotedPathCutAtFirstBlank", {"my", "my prog.h"}, " my prog.h", {"my"}},
      {"LoneQuotePairBeforePath", {"a.h"}, " \"\" a.h", {"a.h"}},
      {"PartlyQuotedPathJoined", {"my prog.h"}, " my\" \"prog.h", {"my prog.h"}},
      {"QuotedStretchInsideWordJoined", {"my prog.h"}, " \"my \"prog.h", {"my prog.h"}},
      {"QuotedFolderWithTrailingBackslashJoinedToName", {"sub dir/a.h"},
       " \"sub dir\\\"a.h", {"sub dir/a.h"}},
      {"UnclosedQuoteTakesTheRest", {"a b c.h", "a"}, " \"a b c.h", {"a b c.h"}},
      {"TabsSeparate", {"a.h", "b.h"}, "\ta.h\tb.h", {"a.h"}},
      {"NoBreakSpaceDoesNotSeparate", {"a" + nbsp + "b.h", "a"}, " a" + nbsp + "b.h",
       {"a" + nbsp + "b.h"}},
      {"OnlyTheFirstOfTwoPaths", {"a.h", "b.h"}, " a.h b.h", {"a.h"}},
      {"SecondPathIgnoredWhenNothingAtFirst", {"b.h"}, " missing.h b.h", {}},
      {"NoArgument", {"a.h"}, "", {}},
      {"OnlyBlanksAndTabs", {"a.h"}, " \t  \t", {}},
      {"DirectoryIsNoFile", {"sub/a.h"}, " sub", {}},
  };
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// Runs Torvalek.exe with "Torvalek.exe" + `rest` as its exact command line.
int RunWithCommandLine(const ScratchDirectory& scratch, const std::string& rest,
                       const WineOptions& options = {}) {
  const fs::path commandFile = scratch / "command-line.txt";
  WriteFile(commandFile, "Torvalek.exe" + rest);
  WineOptions inScratch = options;
  inScratch.workingDirectory = scratch.path();
  WineProcess launcher(HelperPath("launcher"),
                       {WindowsPath(ProgramPath()), WindowsPath(commandFile)}, inScratch);
  const int exitCode = launcher.Wait();
  fs::remove(commandFile);
  return exitCode;
}

TEST_P(CommandLineTest, TouchesExactlyTheFirstArgument) {
  const CommandLineCase& c = GetParam();
  ScratchDirectory scratch;
  for (const auto& name : c.files) {
    fs::create_directories((scratch / name).parent_path());
    WriteFile(scratch / name, kUnstamped);
  }
  const auto entriesBefore = e2e::EntryNames(scratch.path());
  EXPECT_EQ(RunWithCommandLine(scratch, c.afterProgramName), 0);
  for (const auto& name : c.files) {
    const bool stamped = std::count(c.rewritten.begin(), c.rewritten.end(), name) > 0;
    EXPECT_EQ(ReadFile(scratch / name), stamped ? kStamped : kUnstamped) << name;
  }
  EXPECT_EQ(e2e::EntryNames(scratch.path()), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, testing::ValuesIn(CommandLineCases()),
                         [](const auto& c) { return c.param.name; });

// --- the error report ----------------------------------------------------

// What the box reader saw, and how the run ended.
struct BoxRun {
  std::map<std::string, std::vector<std::string>> seen;  // key -> values, in order
  int exitCode = -1;
  std::string relay;  // Wine's trace of the MessageBoxW call

  std::string First(const std::string& key) const {
    const auto found = seen.find(key);
    return found == seen.end() || found->second.empty() ? "" : found->second.front();
  }
};

std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    plain += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return plain;
}

// Runs the command line, waits for the report's box, reads it (checking
// whether `ncFile` is free meanwhile), presses OK and waits for the end.
BoxRun RunExpectingBox(const ScratchDirectory& scratch, const std::string& rest,
                       const fs::path& ncFile, WineOptions options = {}) {
  const fs::path commandFile = scratch / "../" / (scratch.path().filename().string() + ".cmd");
  WriteFile(commandFile, "Torvalek.exe" + rest);
  options.workingDirectory = scratch.path();
  options.debugChannels = "-all,+relay";
  WineProcess launcher(HelperPath("launcher"),
                       {WindowsPath(ProgramPath()), WindowsPath(commandFile)}, options);
  BoxRun run;
  if (!launcher.WaitForOutput("\n")) {
    ADD_FAILURE() << "the launcher did not start the program: " << launcher.Errors();
    return run;
  }
  const std::string started = launcher.Output();  // "pid <n>"
  const std::string pid = started.substr(4, started.find('\n') - 4);
  WineProcess reader(HelperPath("box_reader"), {pid, WindowsPath(ncFile), "30000"});
  EXPECT_EQ(reader.Wait(), 0) << "no box appeared:\n" << reader.Output();
  std::istringstream lines(reader.Output());
  for (std::string line; std::getline(lines, line);) {
    const std::size_t blank = line.find(' ');
    run.seen[line.substr(0, blank)].push_back(Unescape(line.substr(blank + 1)));
  }
  run.exitCode = launcher.Wait();
  std::istringstream trace(launcher.Errors());
  for (std::string line; std::getline(trace, line);) {
    if (line.find("Call user32.MessageBoxW(") != std::string::npos) run.relay = line;
  }
  fs::remove(commandFile);
  return run;
}

// The box as the run-time library shows it: its title, its text, one OK
// button, the stop icon, no owner, task-modal (flags 0x2010), the process
// still waiting while it shows, and exit code 1 once it is closed.
void ExpectReport(const BoxRun& run, std::string_view className, std::string_view message) {
  EXPECT_EQ(run.First("found"), "yes");
  EXPECT_EQ(run.First("title"), "Application Error");
  e2e::RunResult asReport;
  asReport.exitCode = run.exitCode;
  asReport.err = run.First("text");
  EXPECT_TRUE(e2e::IsErrorReport(asReport, className, message));
  EXPECT_EQ(run.seen.count("button") ? run.seen.at("button") : std::vector<std::string>{},
            std::vector<std::string>{"1 OK"});
  EXPECT_EQ(run.First("icon"), "yes");
  EXPECT_EQ(run.First("owner"), "no");
  EXPECT_EQ(run.First("running"), "yes") << "the process ended before the box was closed";
  EXPECT_NE(run.relay.find("(00000000,"), std::string::npos) << run.relay;
  EXPECT_NE(run.relay.find("L\"Application Error\",00002010)"), std::string::npos) << run.relay;
}

// Another program keeping `file` open, as the holder helper's `mode` says
// ("write" or "remove"), until it is released.
class Holder {
 public:
  Holder(const std::string& mode, const fs::path& file)
      : process_(HelperPath("holder"), {mode, WindowsPath(file)}, WithInput()) {}
  testing::AssertionResult Holding() {
    if (process_.WaitForOutput("holding")) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the holder could not open the file: "
                                       << process_.Output();
  }
  int Release() {
    process_.CloseInput();
    return process_.Wait();
  }

 private:
  static WineOptions WithInput() {
    WineOptions options;
    options.withInput = true;
    return options;
  }
  WineProcess process_;
};

TEST(ErrorReport, FileHeldOpenForWritingGivesOpenError) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "held.h";
  WriteFile(file, kUnstamped);
  Holder holder("write", file);
  ASSERT_TRUE(holder.Holding());

  const BoxRun run = RunExpectingBox(scratch, " held.h", file);
  ExpectReport(run, "EFOpenError",
               "Cannot open file \"" + WindowsPath(file) + "\". Sharing violation.");
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_EQ(ReadFile(file), kUnstamped);
}

// Also for a path longer than MAX_PATH, whose full form takes a second call.
TEST(ErrorReport, ReadOnlyFileGivesCreateErrorAndIsClosedWhileTheBoxShows) {
  for (const std::string& folder : {std::string("."), std::string(200, 'd')}) {
    ScratchDirectory scratch;
    fs::create_directories(scratch / folder);
    const std::string name = folder + "/" + std::string(folder == "." ? 8 : 100, 'r') + ".h";
    const fs::path file = fs::weakly_canonical(scratch / name);
    WriteFile(file, kUnstamped);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const BoxRun run = RunExpectingBox(scratch, " " + relative, file);
    ExpectReport(run, "EFCreateError",
                 "Cannot create file \"" + WindowsPath(file) + "\". Access denied.");
    EXPECT_EQ(run.First("file-free"), "yes");
    EXPECT_EQ(ReadFile(file), kUnstamped);
    EXPECT_EQ(e2e::EntryNames(file.parent_path()), std::vector<std::string>{file.filename()});
  }
}

// The new file cannot be written in full (as on a full disk): the original
// stays as it was and the new file is removed again.
TEST(ErrorReport, FailedWriteLeavesTheOriginalAndNoTemporaryFile) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  std::string original;
  for (int line = 0; line < 40000; ++line) original += kUnstamped;
  WriteFile(file, original);
  // The new content is longer; the limit leaves room for Wine's own trace.
  WineOptions limited;
  limited.fileSizeLimit = static_cast<long>(original.size());

  const BoxRun run = RunExpectingBox(scratch, " program.h", file, limited);
  ExpectReport(run, "EWriteError", "Stream write error.");
  EXPECT_EQ(run.First("file-free"), "yes");
  EXPECT_TRUE(SameBytes(original, ReadFile(file)));
  EXPECT_EQ(e2e::EntryNames(scratch.path()), std::vector<std::string>{"program.h"});
}

// Refused while the load holds the file open: the box shows after the
// unwinding has closed it.
TEST(ErrorReport, TooLargeFileGivesRangeErrorAndIsClosedWhileTheBoxShows) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "huge.h";
  WriteFile(file, kUnstamped);
  fs::resize_file(file, 2147483640);  // sparse: no disk space used

  const BoxRun run = RunExpectingBox(scratch, " huge.h", file);
  ExpectReport(run, "ERangeError", "Range check error.");
  EXPECT_EQ(run.First("file-free"), "yes");
  EXPECT_EQ(fs::file_size(file), 2147483640u);
  std::string start(kUnstamped.size(), '\0');
  std::ifstream(file, std::ios::binary)
      .read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, kUnstamped);
}

// Another program deletes the file between the test and the load: its name
// stays, pending deletion, for as long as that program keeps it open, so the
// test finds it and the load cannot open it.
TEST(ErrorReport, FileRemovedAfterTheTestGivesOpenErrorWithItsFullPath) {
  for (const bool relative : {true, false}) {
    SCOPED_TRACE(relative ? "relative argument" : "absolute argument");
    ScratchDirectory scratch;
    const fs::path file = scratch / "removed.h";
    WriteFile(file, kUnstamped);
    Holder holder("remove", file);
    ASSERT_TRUE(holder.Holding());

    const std::string argument = relative ? "removed.h" : "\"" + WindowsPath(file) + "\"";
    const BoxRun run = RunExpectingBox(scratch, " " + argument, file);
    // Wine reports the pending deletion as a sharing violation (Windows: access denied).
    ExpectReport(run, "EFOpenError",
                 "Cannot open file \"" + WindowsPath(file) + "\". Sharing violation.");
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_TRUE(e2e::EntryNames(scratch.path()).empty()) << "the program created a file";
  }
}

// --- ANSI code pages, as Wine takes them from LANG -----------------------

struct CodePageCase {
  std::string name;
  std::string locale;
  unsigned codePage;
  std::string input, expected;
};

std::vector<CodePageCase> CodePageCases() {
  return {
      {"Windows1251Cyrillic", "ru_RU.UTF-8", 1251,
       "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 TOOL DEF 4 R0 \xB8\xA8\n",
       "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 ;ZelkSelvomarindak Varurezuv \xB8\xA8\r\n"},
      {"ShiftJisTextAroundAnOccurrence", "ja_JP.UTF-8", 932,
       "\x93\xFA\x96\x7B TOOL DEF 4 R0\x83\x5C\n",
       "\x93\xFA\x96\x7B ;ZelkSelvomarindak Varurezuv\x83\x5C\r\n"},
      // 0x83 0x54 is one character; its second byte is no letter T.
      {"ShiftJisTrailByteIsNoLetterT", "ja_JP.UTF-8", 932, "\x83\x54OOL DEF 4 R0\n",
       "\x83\x54OOL DEF 4 R0\r\n"},
  };
}

class CodePageTest : public testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, FileWithoutMarkReadAndWrittenInTheAnsiCodePage) {
  const CodePageCase& c = GetParam();
  ASSERT_EQ(AnsiCodePageUnder(c.locale), c.codePage)
      << "Wine does not give code page " << c.codePage << " under LANG=" << c.locale
      << "; the locale must exist on this machine (tools/install-deps generates it)";
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, c.input);
  WineOptions options;
  options.locale = c.locale;
  EXPECT_EQ(RunTorvalekOn(file, options), 0);
  EXPECT_TRUE(SameBytes(c.expected, ReadFile(file)));
}

INSTANTIATE_TEST_SUITE_P(Table, CodePageTest, testing::ValuesIn(CodePageCases()),
                         [](const auto& c) { return c.param.name; });

// --- files the save must not break ---------------------------------------

TEST(Save, HardLinksKeepSharingTheContent) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, kUnstamped);
  fs::create_hard_link(file, scratch / "other-name.h");
  EXPECT_EQ(RunTorvalekOn(file), 0);
  EXPECT_EQ(ReadFile(file), kStamped);
  EXPECT_EQ(ReadFile(scratch / "other-name.h"), kStamped);
  EXPECT_EQ(fs::hard_link_count(file), 2u);
}

TEST(Save, SymbolicLinkStaysALinkAndItsTargetIsRewritten) {
  ScratchDirectory scratch;
  const fs::path target = scratch / "target.h";
  WriteFile(target, kUnstamped);
  fs::create_symlink(target, scratch / "link.h");
  EXPECT_EQ(RunTorvalekOn(scratch / "link.h"), 0);
  EXPECT_TRUE(fs::is_symlink(scratch / "link.h"));
  EXPECT_EQ(ReadFile(target), kStamped);
  EXPECT_EQ(e2e::EntryNames(scratch.path()), (std::vector<std::string>{"link.h", "target.h"}));
}

// The attributes as Windows programs see them, set first when `set` is given.
std::string Attributes(const fs::path& file, const std::string& set = "") {
  std::vector<std::string> arguments = {WindowsPath(file)};
  if (!set.empty()) arguments.push_back(set);
  WineProcess helper(HelperPath("attributes"), arguments);
  EXPECT_EQ(helper.Wait(), 0) << helper.Output();
  std::string hex = helper.Output();
  return hex.substr(0, hex.find('\n'));
}

TEST(Save, HiddenAndSystemAttributesKept) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, kUnstamped);
  const std::string hiddenSystemArchive = Attributes(file, "26");
  ASSERT_EQ(hiddenSystemArchive, "26");
  EXPECT_EQ(RunTorvalekOn(file), 0);
  EXPECT_EQ(ReadFile(file), kStamped);
  EXPECT_EQ(Attributes(file), hiddenSystemArchive);
}

// --- no window on the normal road ----------------------------------------

// Counts the windows mapped on the suite's display while it lives.
class MapWatcher {
 public:
  MapWatcher()
      : events_(scratch_ / "events"),
        xev_({"xev", "-display", Display(), "-root", "-event", "substructure"}, events_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // xev selects its input
  }
  int Maps() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string events = ReadFile(events_);
    int maps = 0;
    for (std::size_t at = 0; (at = events.find("MapNotify", at)) != std::string::npos; ++at) ++maps;
    return maps;
  }

 private:
  ScratchDirectory scratch_;
  fs::path events_;
  HostProcess xev_;
};

TEST(Windows, NormalRunMapsNoWindowWhileAnErrorShowsOne) {
  ScratchDirectory scratch;
  const fs::path file = scratch / "program.h";
  WriteFile(file, kUnstamped);
  MapWatcher watcher;
  EXPECT_EQ(RunTorvalekOn(file), 0);
  EXPECT_EQ(ReadFile(file), kStamped);
  EXPECT_EQ(watcher.Maps(), 0) << "a window appeared on the normal road";

  // The same watcher sees the report's box: it would have seen a window.
  fs::permissions(file, fs::perms::owner_read);
  const BoxRun run = RunExpectingBox(scratch, " program.h", file);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_GE(watcher.Maps(), 1);
}

// --- the executable ------------------------------------------------------

std::string ObjdumpHeaders() {
  const std::string command =
      std::string(TORVALEK_MINGW_OBJDUMP) + " -p '" + ProgramPath().string() + "'";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
      text.append(buffer.data(), got);
    }
    ::pclose(pipe);
  }
  return text;
}

TEST(Executable, Gui32BitLargeAddressAwareImportingOnlySystemDlls) {
  const std::string headers = ObjdumpHeaders();
  ASSERT_FALSE(headers.empty()) << "objdump gave nothing for " << ProgramPath();
  EXPECT_NE(headers.find("file format pei-i386"), std::string::npos);
  EXPECT_NE(headers.find("(Windows GUI)"), std::string::npos);
  EXPECT_NE(headers.find("large address aware"), std::string::npos);
  const std::vector<std::string> system = {"KERNEL32.dll", "USER32.dll", "ole32.dll", "msvcrt.dll"};
  std::istringstream lines(headers);
  std::vector<std::string> imported;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("DLL Name: ");
    if (at == std::string::npos) continue;
    const std::string dll = line.substr(at + 10);
    imported.push_back(dll);
    const bool allowed = std::count(system.begin(), system.end(), dll) > 0 ||
                         dll.starts_with("api-ms-");
    EXPECT_TRUE(allowed) << dll << " is no system DLL";
  }
  EXPECT_FALSE(imported.empty());
}

}  // namespace
}  // namespace wine
