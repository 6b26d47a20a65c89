// The safe save on POSIX systems: a temporary file beside the target,
// written, flushed, given the target's permissions and owner, and renamed
// over it. A directory that lets us create no file, a target with other hard
// links, and a file whose owner and group a new file of ours cannot be given
// (another user's), are written in place instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "descriptor_posix.h"
#include "safe_save.h"
#include "safe_save_posix.h"
#include "sysutils.h"

SaveSystemCalls& CurrentSaveSystemCalls() {
  static SaveSystemCalls calls = {::mkostemp, ::write, ::fsync, ::close, ::rename};
  return calls;
}

namespace {

SaveSystemCalls& Sys() { return CurrentSaveSystemCalls(); }

// Writes until `bytes` is empty, or until a write fails: what is left then
// stays in `bytes`, and errno tells why.
bool Drain(int fd, std::string_view& bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = Sys().write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0) errno = EIO;  // a write that stores nothing would never end
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) { return Drain(fd, bytes); }

// Large content goes from memory to the disk directly (O_DIRECT), without a
// copy in the page cache: that copy costs about as much as the disk write,
// and the flush that follows waits for the disk anyway. A direct transfer
// needs the memory and the file offset on a block boundary, so the bytes
// before the first page boundary and after the last go through the cache as
// usual, and so does everything where the file system refuses direct writes
// or the memory does not lie at the file offset's place within a page.
constexpr std::size_t kDirectPage = 4096;
constexpr std::size_t kDirectWorthIt = 1 << 20;

bool WriteDirect(int fd, std::string_view bytes) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0) {
    const bool written = Drain(fd, bytes);
    const bool refused = !written && errno == EINVAL;  // not for this file or this piece
    if (::fcntl(fd, F_SETFL, flags) != 0 || (!written && !refused)) return false;
  }
  return WriteAll(fd, bytes);
}

// Writes `bytes`, which go to the file at offset `at`.
bool WriteContent(int fd, off_t at, std::string_view bytes) {
  const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
  const bool samePlaceInPage = (address - static_cast<std::uintptr_t>(at)) % kDirectPage == 0;
  if (bytes.size() < kDirectWorthIt || !samePlaceInPage) {
    return WriteAll(fd, bytes);
  }
  const std::size_t head = (kDirectPage - address % kDirectPage) % kDirectPage;
  const std::size_t middle = (bytes.size() - head) / kDirectPage * kDirectPage;
  return WriteAll(fd, bytes.substr(0, head)) && WriteDirect(fd, bytes.substr(head, middle)) &&
         WriteAll(fd, bytes.substr(head + middle));
}

std::string Directory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The file that the path finally names, links followed; the path itself when
// it names nothing yet.
std::string ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void SyncDirectory(const std::string& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());  // the rename is done; this only makes it durable
}

// The target as it is before the save.
struct Original {
  bool exists = false;
  struct stat info {};
};

class TemporaryFile {
 public:
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // False when the directory lets us create nothing; errno tells why.
  bool Create(const std::string& target) {
    // Hidden, beside the target, its name bounded to stay within NAME_MAX.
    std::string name = "." + BaseName(target).substr(0, 200) + ".XXXXXX";
    std::string pathTemplate = Directory(target) + "/" + name;
    const int fd = Sys().mkostemp(pathTemplate.data(), O_CLOEXEC);  // mode 0600, exclusive
    if (fd < 0) return false;
    fd_.Reset(fd);
    path_ = pathTemplate;
    return true;
  }
  int fd() const { return fd_.get(); }
  // Closes now, reporting the result; the descriptor is gone either way.
  bool Close() { return Sys().close(fd_.Release()) == 0; }
  // Puts the file in place of `target`; it is no longer ours to remove.
  bool RenameOver(const std::string& target) {
    if (Sys().rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  Descriptor fd_;
  std::string path_;
};

// False, with the target untouched, where the new file could not be given the
// original's owner and group (another user's file that we may only write).
bool ReplaceByRename(const std::string& target, const Original& original, std::string_view mark,
                     std::string_view body, TemporaryFile& temporary) {
  const int fd = temporary.fd();
  if (original.exists && ::fchown(fd, original.info.st_uid, original.info.st_gid) != 0) {
    return false;
  }
  if (!WriteAll(fd, mark) || !WriteContent(fd, static_cast<off_t>(mark.size()), body)) {
    RaiseWriteError();
  }
  // Mode last: a change of owner and a write both clear the set-user-ID bits.
  const mode_t mode = original.exists ? (original.info.st_mode & 07777) : DefaultFileMode();
  if (::fchmod(fd, mode) != 0) RaiseWriteError();
  if (Sys().fsync(fd) != 0) RaiseWriteError();
  if (!temporary.Close()) RaiseWriteError();
  if (!temporary.RenameOver(target)) RaiseWriteError();
  SyncDirectory(Directory(target));
  return true;
}

// Space for the new content is reserved first where the file system can, so
// that a full disk is found before the old content is overwritten.
void WriteInPlace(int fd, const Original& original, std::string_view mark, std::string_view body) {
  const off_t size = static_cast<off_t>(mark.size() + body.size());
  if (size > original.info.st_size) {
    const int reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) RaiseWriteError();
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) RaiseWriteError();
  if (!WriteAll(fd, mark) || !WriteAll(fd, body)) RaiseWriteError();
  if (::ftruncate(fd, size) != 0) RaiseWriteError();
  if (Sys().fsync(fd) != 0) RaiseWriteError();
}

bool NoFileMayBeCreated(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

void SaveFileContent(const UnicodeString& path, std::string_view mark, std::string_view body) {
  const std::string given = UnicodeToHost(path);
  Original original;
  Descriptor target(::open(given.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (target.get() >= 0) {
    if (::fstat(target.get(), &original.info) != 0) RaiseCreateError(path, errno);
    if (!S_ISREG(original.info.st_mode)) {
      RaiseCreateError(path, u"Not a regular file");
    }
    original.exists = true;
  } else if (errno != ENOENT) {
    RaiseCreateError(path, errno);
  }
  const std::string resolved = ResolvedPath(given);

  // Further hard links must keep sharing the content, so they are written through.
  if (original.exists && original.info.st_nlink > 1) {
    return WriteInPlace(target.get(), original, mark, body);
  }
  TemporaryFile temporary;
  if (!temporary.Create(resolved)) {
    const int error = errno;
    if (!original.exists || !NoFileMayBeCreated(error)) RaiseCreateError(path, error);
    return WriteInPlace(target.get(), original, mark, body);
  }
  if (!ReplaceByRename(resolved, original, mark, body, temporary)) {
    WriteInPlace(target.get(), original, mark, body);
  }
}
