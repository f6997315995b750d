// Small text helpers: the heap text buffer and bounded formatting and copies.
#include "core/text_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

SimpleBuffer::SimpleBuffer(SimpleBuffer&& other) noexcept
    : m_size(other.m_size), m_data(other.m_data) {
  // The source must give up the block, or both destructors would free it.
  other.m_size = 0;
  other.m_data = nullptr;
}

SimpleBuffer& SimpleBuffer::operator=(SimpleBuffer&& other) noexcept {
  // Without this test a self-move would free the block it is about to keep.
  if (this != &other) {
    free();
    m_size = other.m_size;
    m_data = other.m_data;
    other.m_size = 0;
    other.m_data = nullptr;
  }
  return *this;
}

void SimpleBuffer::free() {
  freeAndNull(m_data);
  m_size = 0;
}

bool SimpleBuffer::allocate(size_t size) {
  // The old block goes first, so its contents are lost even when the new allocation fails.
  free();
  if (size == 0) return true;
  m_data = static_cast<char*>(std::calloc(size, 1));
  if (!m_data) return false;
  m_size = size;
  return true;
}

size_t formatToBuffer(SimpleBuffer& buffer, const char* format, ...) {
  if (!format) return 0;
  size_t formatLength = std::strlen(format);
  size_t needed = formatLength < 2048 ? 2560 : formatLength + 512;
  if (buffer.size() < needed && !buffer.allocate(needed)) return 0;
  std::memset(buffer.data(), 0, buffer.size());
  va_list args;
  va_start(args, format);
  // The bound is needed, not the buffer's size: a reused 5000-byte buffer still cuts a short
  // format's result at 2559 characters.
  int n = std::vsnprintf(buffer.data(), needed, format, args);
  va_end(args);
  if (n < 0) {
    buffer.data()[0] = 0;
    return 0;
  }
  return size_t(n) < needed ? size_t(n) : needed - 1;
}

void formatText127(char* target, const char* format, ...) {
  if (!target) return;
  target[0] = 0;
  if (!format) return;
  va_list args;
  va_start(args, format);
  // The 127 includes the terminator, hence one character fewer than copyToNameBuffer keeps.
  int n = std::vsnprintf(target, 127, format, args);
  va_end(args);
  if (n < 0) target[0] = 0;
}

namespace {

char* copyBounded(char* target, size_t fieldSize, const char* text) {
  if (!target) return target;
  // Clearing the field first supplies the terminator: for 128 bytes the loop writes index 126 at
  // most and byte 127 stays zero. It also means text must not point into target.
  std::memset(target, 0, fieldSize);
  for (size_t i = 0; text && i + 1 < fieldSize && text[i]; ++i) target[i] = text[i];
  return target;
}

}  // namespace

char* copyToNameBuffer(char* target, const char* text) {
  return copyBounded(target, kNameFieldSize, text);
}

char* copyPath1024(char* target, const char* text) {
  return copyBounded(target, kPathFieldSize, text);
}
