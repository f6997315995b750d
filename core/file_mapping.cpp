/*
 * Turns ranges of a file into plain pointers in two stages: a mapping is opened first, then views
 * are mapped from it. A view either owns its mapped range or borrows it from the mapping's
 * whole-file view, and that flag decides what unmapping frees. Views of a shared mapping raise its
 * reference count, so unmap them before the mapping is released.
 */
#include "core/file_mapping.h"

#include "core/log.h"

using namespace platform;

namespace {
unsigned long long handleValue(const void* h) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h));
}
}  // namespace

bool FileMapping::open(const std::string& path, bool write) {
  if (m_mapping) return logError("Can't twice open memory map to [%s]", path.c_str());
  uint32_t access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  uint32_t share = write ? FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE file = CreateFileA(path.c_str(), access, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) {
    return logError("Cannot open map file [%s]%s", path.c_str(), write ? " (write mode)" : "");
  }
  uint32_t high = 0;
  uint32_t low = GetFileSize(file, &high);
  m_mapping = CreateFileMappingA(file, write ? PAGE_READWRITE : PAGE_READONLY, 0, 0);
  if (!m_mapping) {
    logError("Cannot create map for [%s], (handle=0x%08llX)", path.c_str(), handleValue(file));
    CloseHandle(file);
    return false;
  }
  // The mapping object keeps the file open by itself, so the file handle is not needed past this
  // point.
  CloseHandle(file);
  m_fileSize = uint64_t(high) << 32 | low;
  m_writeMode = write;
  return true;
}

// Does not look at the reference count; views that borrow from the whole-file view must be
// unmapped first.
void FileMapping::close() {
  if (m_whole) UnmapViewOfFile(m_whole);
  m_whole = nullptr;
  if (m_mapping) CloseHandle(m_mapping);
  m_mapping = nullptr;
}

void FileMapping::release() {
  if (m_references > 0) {
    logError("Can't delete memory map handler %08llX at %08llX: not all references released",
             handleValue(m_mapping), handleValue(this));
    // Views that still point into the whole-file view stay readable, as
    // views with ranges of their own would: that view is left mapped.
    m_whole = nullptr;
  }
  m_references = 0;
  close();
  m_writeMode = false;
}

bool FileMapping::mapWholeFile() {
  if (m_whole) return true;
  if (!m_mapping) return false;
  uint32_t access = m_writeMode ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ;
  m_whole = static_cast<uint8_t*>(MapViewOfFile(m_mapping, access, 0, 0, 0));
  return m_whole != nullptr;
}

uint64_t FileMapping::usableSize() const {
  if (!m_mapping) return 0;
  uint64_t now = MappedFileSize(m_mapping);
  // Growth since opening does not count: a file opened at 1,000 bytes gives 1,000 after growing to
  // 1,500, but 600 after shrinking to 600.
  return now < m_fileSize ? now : m_fileSize;
}

bool FileMapView::map(uint32_t offset, int32_t length, FileMapping* shared) {
  FileMapping* mapping = shared ? shared : &m_own;
  if (!mapping->isOpen()) return logError("Can't create new map: open mapping file first");
  // Comes after the open check, so a closed mapping leaves the old view in place, while a range
  // refused below leaves this object unmapped.
  if (isMapped()) unmap();
  // The file as it is now: one that has shrunk since it was mapped would
  // fault when a view is read past its new end.
  const uint64_t fileSize = mapping->usableSize();
  // Added in 64 bits: in 32 bits, offset 4,294,967,000 plus 1,000 would wrap to 704 and could pass
  // the range check.
  uint64_t end = length > 0 ? uint64_t(offset) + uint64_t(length) : fileSize;
  if (length < 0 || offset >= fileSize || end > fileSize) {
    return logError("Can't map %i bytes at offset %u: the file holds %llu bytes", length, offset,
                    static_cast<unsigned long long>(fileSize));
  }
  // Offset 70,000 gives start 65,536 and remainder 4,464; a length of 100 then maps 4,564 bytes.
  uint32_t start = offset - offset % kAllocationGranularity;
  uint32_t remainder = offset - start;
  if (mapping->m_whole) {
    m_base = mapping->m_whole + start;
    m_borrowed = true;
  } else {
    uint32_t access = mapping->writeMode() ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ;
    void* view = MapViewOfFile(mapping->m_mapping, access, 0, start, size_t(end - start));
    if (!view) {
      return logError("Cannot open file map at 0x%08llX, ERROR=%i",
                      handleValue(mapping->m_mapping), int(GetLastError()));
    }
    m_base = view;
    m_borrowed = false;
  }
  m_data = static_cast<uint8_t*>(m_base) + remainder;
  m_length = int32_t(end - offset);
  // Counted only once the view stands, so a failed call leaves no reference behind.
  if (shared) {
    ++shared->m_references;
    m_shared = shared;
  }
  return true;
}

void FileMapView::unmap() {
  if (m_base && !m_borrowed) UnmapViewOfFile(m_base);
  if (m_base && m_shared && m_shared->m_references > 0) --m_shared->m_references;
  m_shared = nullptr;
  m_base = nullptr;
  m_data = nullptr;
  m_borrowed = false;
  m_length = 0;
}

void FileMapView::release() {
  // The view goes first, as it may borrow from the whole-file view that m_own.release() unmaps.
  if (isMapped()) unmap();
  m_own.release();
}
