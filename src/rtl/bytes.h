// A run of bytes in memory of its own, which starts on a page boundary and
// may keep unused room before the bytes. The room lets a text that grows be
// rewritten where it lies, without a second copy of a large file; the page
// alignment lets the save hand the memory to the disk directly.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class ByteBuffer {
 public:
  static constexpr std::size_t kPageSize = 4096;

  ByteBuffer() = default;
  // Room for `size` bytes, not yet set, placed `lead` bytes after the start.
  ByteBuffer(std::size_t lead, std::size_t size);
  // A copy of `bytes`, with no room before them.
  explicit ByteBuffer(std::string_view bytes);

  char* data() { return start_.get() + lead_; }
  const char* data() const { return start_.get() + lead_; }
  std::size_t size() const { return size_; }
  std::size_t lead() const { return lead_; }
  std::string_view view() const { return {data(), size_}; }
  operator std::string_view() const { return view(); }

  // The memory from the start to the end of the bytes.
  char* start() { return start_.get(); }
  // Makes [start + lead, start + lead + size) the bytes; it must lie within
  // the memory.
  void SetRange(std::size_t lead, std::size_t size);
  std::size_t capacity() const { return capacity_; }

 private:
  struct Release {
    void operator()(char* memory) const;
  };
  std::unique_ptr<char[], Release> start_;
  std::size_t capacity_ = 0;
  std::size_t lead_ = 0;
  std::size_t size_ = 0;
};

// Room to leave before a file's bytes, so that its text can gain the CR of
// LF-ended lines of 16 bytes or more on average, and a few stamps, in place.
std::size_t RoomToGrow(std::size_t size);
