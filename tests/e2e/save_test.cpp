// What the save keeps of the file besides its content: links stay links,
// permission bits, owner and group stay, hard links keep sharing the file,
// and a directory that lets us create nothing still gets its file rewritten.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "harness.h"

namespace e2e {
namespace {

constexpr std::string_view kBefore = "N10 TOOL DEF 4 R0\nN20 M30";
constexpr std::string_view kAfter = "N10 ;ZelkSelvomarindak Varurezuv\r\nN20 M30\r\n";

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(SaveTest, LinksStayLinksAndTheirTargetIsRewritten) {
  ScratchDirectory scratch;
  fs::create_directory(scratch / "data");
  fs::create_directory(scratch / "links");
  const fs::path target = scratch / "data" / "target.nc";
  WriteFile(target, kBefore);
  fs::create_symlink("../data/target.nc", scratch / "links" / "link.nc");
  fs::create_symlink("link.nc", scratch / "links" / "link-to-link.nc");

  for (const char* name : {"link.nc", "link-to-link.nc"}) {
    SCOPED_TRACE(name);
    WriteFile(target, kBefore);
    EXPECT_TRUE(IsQuietSuccess(RunTorvalek({(scratch / "links" / name).string()})));
    EXPECT_TRUE(SameBytes(kAfter, ReadFile(target)));
    EXPECT_EQ(fs::read_symlink(scratch / "links" / "link.nc"), "../data/target.nc");
    EXPECT_EQ(fs::read_symlink(scratch / "links" / "link-to-link.nc"), "link.nc");
    EXPECT_EQ(EntryNames(scratch / "links"),
              (std::vector<std::string>{"link-to-link.nc", "link.nc"}));
    EXPECT_EQ(EntryNames(scratch / "data"), std::vector<std::string>{"target.nc"});
  }
}

TEST(SaveTest, PermissionBitsOwnerAndGroupKept) {
  // Set-user-ID and set-group-ID bits survive a change of owner only when set again after it.
  const mode_t modes[] = {0600, 0640, 0755, 0444, 0000, 02755, 04750, 01644};
  for (const mode_t mode : modes) {
    if ((mode & 0200) == 0 && !RunsAsRoot()) continue;  // only root may write it
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    ScratchDirectory scratch;
    const fs::path file = scratch / "program.h";
    WriteFile(file, kBefore);
    const bool giveAway = RunsAsRoot();
    if (giveAway) {
      ASSERT_EQ(::chown(file.c_str(), 12345, 23456), 0);
    }
    SetFileMode(file, mode);
    EXPECT_TRUE(IsQuietSuccess(RunTorvalek({file.string()})));
    EXPECT_TRUE(SameBytes(kAfter, ReadFile(file)));
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_mode & 07777, mode);
    if (giveAway) {
      EXPECT_EQ(after.st_uid, 12345u);
      EXPECT_EQ(after.st_gid, 23456u);
    }
  }
}

TEST(SaveTest, HardLinksKeepSharingTheFile) {
  ScratchDirectory scratch;
  const fs::path first = scratch / "a.nc";
  WriteFile(first, kBefore);
  fs::create_hard_link(first, scratch / "b.nc");
  const ino_t inode = StatOf(first).st_ino;
  EXPECT_TRUE(IsQuietSuccess(RunTorvalek({first.string()})));
  EXPECT_TRUE(SameBytes(kAfter, ReadFile(first)));
  EXPECT_TRUE(SameBytes(kAfter, ReadFile(scratch / "b.nc")));
  EXPECT_EQ(StatOf(first).st_ino, inode);
  EXPECT_EQ(StatOf(first).st_nlink, 2u);
  EXPECT_EQ(EntryNames(scratch.path()), (std::vector<std::string>{"a.nc", "b.nc"}));
}

// No temporary file can be made beside the target, so it is written in place.
TEST(SaveTest, DirectoryWithoutWritePermissionGetsItsFileRewritten) {
  SKIP_UNLESS_UNPRIVILEGED_USER_CAN_RUN();
  ScratchDirectory scratch;
  const fs::path file = UnprivilegedWorkFile(scratch, "program.h", kBefore, 0644);
  const fs::path work = file.parent_path();
  SetFileMode(work, 0555);
  const ino_t inode = StatOf(file).st_ino;
  EXPECT_TRUE(IsQuietSuccess(RunTorvalekUnprivileged({file.string()})));
  EXPECT_TRUE(SameBytes(kAfter, ReadFile(file)));
  EXPECT_EQ(StatOf(file).st_ino, inode);
  EXPECT_EQ(EntryNames(work), std::vector<std::string>{"program.h"});
}

// A file of another user that we may write, in a directory open to all (with
// or without the sticky bit): rewritten, and still the other user's.
TEST(SaveTest, AnotherUsersWritableFileKeepsItsOwner) {
  if (!RunsAsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  SKIP_UNLESS_UNPRIVILEGED_USER_CAN_RUN();
  for (const mode_t directoryMode : {mode_t{0777}, mode_t{01777}}) {
    SCOPED_TRACE(testing::Message() << "directory mode " << std::oct << directoryMode);
    ScratchDirectory scratch;
    const fs::path shared = scratch / "shared";
    fs::create_directory(shared);
    SetFileMode(shared, directoryMode);
    const fs::path file = shared / "program.h";
    WriteFile(file, kBefore);
    ASSERT_EQ(::chown(file.c_str(), 12345, 23456), 0);
    SetFileMode(file, 0666);
    EXPECT_TRUE(IsQuietSuccess(RunTorvalekUnprivileged({file.string()})));
    EXPECT_TRUE(SameBytes(kAfter, ReadFile(file)));
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_uid, 12345u);
    EXPECT_EQ(after.st_gid, 23456u);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(EntryNames(shared), std::vector<std::string>{"program.h"});
  }
}

TEST(SaveTest, ImmutableDirectoryGetsItsFileRewritten) {
  if (!RunsAsRoot()) GTEST_SKIP() << "setting the immutable flag needs root";
  ScratchDirectory scratch;
  const fs::path work = scratch / "work";
  fs::create_directory(work);
  const fs::path file = work / "program.h";
  WriteFile(file, kBefore);
  if (!SetImmutable(work, true)) GTEST_SKIP() << "this file system has no immutable flag";
  EXPECT_TRUE(IsQuietSuccess(RunTorvalek({file.string()})));
  EXPECT_TRUE(SameBytes(kAfter, ReadFile(file)));
  EXPECT_EQ(EntryNames(work), std::vector<std::string>{"program.h"});
}

}  // namespace
}  // namespace e2e
