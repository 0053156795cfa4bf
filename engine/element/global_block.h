// Blocks of the platform's global memory that the host hands to the component by handle: allocated
// movable and zeroed, and locked by the host only for the moment it reads or writes them.
#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "trelvo1_globalmem.h"

namespace trelvo::sim {

// Owns one movable block; frees it on destruction.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  explicit GlobalBlock(std::size_t bytes) : size_(bytes) {
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (handle_ == nullptr)
      throw std::runtime_error("cannot allocate a global memory block of " + std::to_string(bytes) +
                               " bytes");
  }
  ~GlobalBlock() {
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  GlobalBlock(GlobalBlock&& other) noexcept : handle_(other.handle_), size_(other.size_) {
    other.handle_ = nullptr;
    other.size_ = 0;
  }
  GlobalBlock& operator=(GlobalBlock&& other) noexcept {
    if (this != &other) {
      if (handle_ != nullptr) GlobalFree(handle_);
      handle_ = other.handle_;
      size_ = other.size_;
      other.handle_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  HGLOBAL handle() const { return handle_; }
  std::size_t size() const { return size_; }

 private:
  HGLOBAL handle_ = nullptr;
  std::size_t size_ = 0;
};

// One lock on a block for the lifetime of this object. Offsets need not be aligned, so values are
// copied in and out bytewise. Never keep the address beyond the scope: the block may move.
class BlockAccess {
 public:
  explicit BlockAccess(const GlobalBlock& block) : block_(block) {
    bytes_ = static_cast<unsigned char*>(GlobalLock(block.handle()));
    if (bytes_ == nullptr) throw std::runtime_error("cannot lock a global memory block");
  }
  ~BlockAccess() { GlobalUnlock(block_.handle()); }
  BlockAccess(const BlockAccess&) = delete;
  BlockAccess& operator=(const BlockAccess&) = delete;

  template <class T>
  T read(std::size_t offset) const {
    check(offset, sizeof(T));
    T value;
    std::memcpy(&value, bytes_ + offset, sizeof(T));
    return value;
  }
  template <class T>
  void write(std::size_t offset, const T& value) {
    check(offset, sizeof(T));
    std::memcpy(bytes_ + offset, &value, sizeof(T));
  }
  // count values at once, in the order of the array.
  template <class T>
  void readArray(std::size_t offset, T* values, std::size_t count) const {
    check(offset, sizeof(T) * count);
    std::memcpy(values, bytes_ + offset, sizeof(T) * count);
  }
  template <class T>
  void writeArray(std::size_t offset, const T* values, std::size_t count) {
    check(offset, sizeof(T) * count);
    std::memcpy(bytes_ + offset, values, sizeof(T) * count);
  }
  unsigned char* bytes() { return bytes_; }

 private:
  void check(std::size_t offset, std::size_t width) const {
    if (offset + width > block_.size())
      throw std::out_of_range("access beyond a global memory block");
  }

  const GlobalBlock& block_;
  unsigned char* bytes_ = nullptr;
};

}  // namespace trelvo::sim
