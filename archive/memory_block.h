// Memory blocks: buffers whose size is known only at run time (decoded entry data, decoder buffers).
#pragma once

#include <cstdint>

// Owns one zero-filled block of at least 256 bytes from the process's local heap, at one address for the
// object's whole life, released by the destructor. A request of 0 gives no block; 1 to 256, or a negative
// request, gives exactly 256 bytes; more gives exactly the request. When the heap refuses, the object
// holds no block: data() is null and size() 0, and users must check before writing. A block for work
// that writes every byte before it reads it may skip the zero fill.
class CtMem {
 public:
  static constexpr int32_t kMinimumSize = 256;
  enum Fill { kZeroed, kAsTaken };

  explicit CtMem(int32_t requested, Fill fill = kZeroed);
  CtMem(const CtMem&) = delete;
  CtMem& operator=(const CtMem&) = delete;
  virtual ~CtMem();

  unsigned char* data() const { return data_; }
  int32_t size() const { return size_; }

 private:
  void* handle_ = nullptr;
  int32_t size_ = 0;
  unsigned char* data_ = nullptr;
};

// The large block that the process holds from start-up to exit.
class CtDynMemZone : public CtMem {
 public:
  static constexpr int32_t kSize = 0x40000;

  CtDynMemZone() : CtMem(kSize) {}
  ~CtDynMemZone() override = default;
};
