// Small text helpers: the heap text buffer `SimpleBuffer`, bounded
// formatting, and the copies of names and paths into their fixed fields
// (128-byte names, 1024-byte paths).
#pragma once

#include <cstddef>
#include <cstdlib>

#define TEXT_HELPERS_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

constexpr size_t kNameFieldSize = 128;
constexpr size_t kPathFieldSize = 1024;

// A size and a zero-filled heap block (null when empty). It owns the block.
class SimpleBuffer {
 public:
  SimpleBuffer() = default;
  ~SimpleBuffer() { free(); }
  SimpleBuffer(const SimpleBuffer&) = delete;
  SimpleBuffer& operator=(const SimpleBuffer&) = delete;
  SimpleBuffer(SimpleBuffer&& other) noexcept;
  SimpleBuffer& operator=(SimpleBuffer&& other) noexcept;

  // Frees the block; size 0, pointer null.
  void free();
  // Replaces the block with a zero-filled one of `size` bytes; false (and an
  // empty buffer) when it cannot be allocated.
  bool allocate(size_t size);

  size_t size() const { return m_size; }
  char* data() { return m_data; }
  const char* data() const { return m_data; }
  // The block as a text; "" when there is none.
  const char* text() const { return m_data ? m_data : ""; }

 private:
  size_t m_size = 0;
  char* m_data = nullptr;
};

// Formats into the buffer, growing it to 2560 bytes (or the format's length
// plus 512 for a format of 2048 characters or more) when it is smaller; the
// block is zero-filled first and a longer result is cut. Returns the length
// stored; 0 for a null format (nothing changes) or a failed allocation.
size_t formatToBuffer(SimpleBuffer& buffer, const char* format, ...) TEXT_HELPERS_PRINTF(2, 3);

// Formats into `target` (at least 127 bytes): at most 126 characters and the
// terminator; a longer result is cut.
void formatText127(char* target, const char* format, ...) TEXT_HELPERS_PRINTF(2, 3);

// Frees a heap block (allocated with malloc or realloc) and clears the pointer.
template <typename T>
void freeAndNull(T*& pointer) {
  std::free(pointer);
  pointer = nullptr;
}

// Zeroes the whole 128-byte field and copies at most 127 characters of
// `text` (null counts as empty). Returns the target.
char* copyToNameBuffer(char* target, const char* text);
// The same for a 1024-byte path field: at most 1023 characters.
char* copyPath1024(char* target, const char* text);
