/*
 * Allocates page-aligned byte storage with a chosen lead before the bytes, lets the byte range be
 * moved within that storage, and sizes the room to leave before a file. The alignment given to
 * new[] must stay equal to the one given to delete[] in Release.
 */
#include "bytes.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr std::align_val_t kAlignment{ByteBuffer::kPageSize};

std::size_t PageMultiple(std::size_t size) {
  return (size + ByteBuffer::kPageSize - 1) / ByteBuffer::kPageSize * ByteBuffer::kPageSize;
}

}  // namespace

void ByteBuffer::Release::operator()(char* memory) const {
  ::operator delete[](memory, kAlignment);
}

ByteBuffer::ByteBuffer(std::size_t lead, std::size_t size)
    : capacity_(lead + size), lead_(lead), size_(size) {
  // This check catches a lead plus size that wrapped around, before any memory is taken.
  if (lead > static_cast<std::size_t>(-1) - size) throw std::bad_alloc();
  // Zero capacity still allocates one byte, so start_ is never null after construction.
  start_.reset(static_cast<char*>(::operator new[](capacity_ == 0 ? 1 : capacity_, kAlignment)));
}

ByteBuffer::ByteBuffer(std::string_view bytes) : ByteBuffer(0, bytes.size()) {
  if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
}

void ByteBuffer::SetRange(std::size_t lead, std::size_t size) {
  if (lead > capacity_ || size > capacity_ - lead) throw std::out_of_range("ByteBuffer::SetRange");
  lead_ = lead;
  size_ = size;
}

std::size_t RoomToGrow(std::size_t size) {
  const std::size_t room = size / 16 + ByteBuffer::kPageSize;
  // For 1 MiB the room is 65536 + 4096 = 69632, already a page multiple; when size plus room would
  // overflow, the room is 0.
  return room > static_cast<std::size_t>(-1) - size ? 0 : PageMultiple(room);
}
