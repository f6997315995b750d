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
  CloseHandle(file);
  m_fileSize = uint64_t(high) << 32 | low;
  m_writeMode = write;
  return true;
}

void FileMapping::close() {
  if (m_mapping) CloseHandle(m_mapping);
  m_mapping = nullptr;
}

void FileMapping::release() {
  if (m_references > 0) {
    logError("Can't delete memory map handler %08llX at %08llX: not all references released",
             handleValue(m_mapping), handleValue(this));
  }
  m_references = 0;
  close();
  m_writeMode = false;
}

bool FileMapView::map(uint32_t offset, int32_t length, FileMapping* shared) {
  FileMapping* mapping = shared ? shared : &m_own;
  if (!mapping->isOpen()) return logError("Can't create new map: open mapping file first");
  if (isMapped()) unmap();
  uint64_t end = length > 0 ? uint64_t(offset) + uint64_t(length) : mapping->fileSize();
  if (length < 0 || offset >= mapping->fileSize() || end > mapping->fileSize()) {
    // Reading such a view would fault past the end of the file.
    return logError("Can't map %i bytes at offset %u: the file holds %llu bytes", length, offset,
                    static_cast<unsigned long long>(mapping->fileSize()));
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  uint32_t granularity = info.dwAllocationGranularity ? info.dwAllocationGranularity : 1;
  uint32_t start = offset - offset % granularity;
  uint32_t remainder = offset - start;
  uint32_t access = mapping->writeMode() ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ;
  void* view = MapViewOfFile(mapping->m_mapping, access, 0, start, size_t(end - start));
  if (!view) {
    return logError("Cannot open file map at 0x%08llX, ERROR=%i", handleValue(mapping->m_mapping),
                    int(GetLastError()));
  }
  m_base = view;
  m_data = static_cast<uint8_t*>(view) + remainder;
  m_length = int32_t(end - offset);
  if (shared) {
    ++shared->m_references;
    m_shared = shared;
  }
  return true;
}

void FileMapView::unmap() {
  if (m_base) UnmapViewOfFile(m_base);
  if (m_base && m_shared && m_shared->m_references > 0) --m_shared->m_references;
  m_shared = nullptr;
  m_base = nullptr;
  m_data = nullptr;
  m_length = 0;
}

void FileMapView::release() {
  if (isMapped()) unmap();
  m_own.release();
}
