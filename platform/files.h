// Files, folders, directory listing and memory-mapped files over POSIX.
// Engine paths use "\" separators and Windows-1251 names; this layer turns
// them into host paths ("/", UTF-8), keeps an absolute path's leading root and
// the real case of existing folders, and finds each existing component of a
// path without regard to case. Memory maps keep the 65,536-byte allocation
// granularity and refuse views past the end of the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/system_info.h"

namespace platform {

struct FileObject;
using HANDLE = FileObject*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t(0));

constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
constexpr uint32_t MAX_PATH = 260;

// Error codes of GetLastError that callers look at.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_NO_MORE_FILES = 18;
constexpr uint32_t ERROR_HANDLE_DISK_FULL = 39;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr uint32_t ERROR_DC_NOT_FOUND = 1425;
uint32_t GetLastError();
void SetLastError(uint32_t code);
// The system's text of an error code (error_text.cpp), without the line end
// Windows puts after it, into `buffer` with its terminator; the length
// written, or 0 (nothing written) for a code the layer has no text for and
// for a buffer too small to hold the text.
uint32_t FormatMessageA(uint32_t code, char* buffer, uint32_t capacity);
// The host's own words for this thread's last error ("Read-only file
// system", "No space left on device", "Permission denied"): the text of the
// host error behind it, or for an error the layer set itself (a refused
// argument, a test hook) the text of the nearest host error. Empty while the
// last call succeeded.
std::string lastErrorReason();

// A file time: 100-ns intervals since 1601-01-01 (UTC), as two words.
struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
};

struct WIN32_FIND_DATAA {
  uint32_t dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  char cFileName[MAX_PATH] = {};
};

HANDLE CreateFileA(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
                   uint32_t flagsAndAttributes);
bool ReadFile(HANDLE file, void* buffer, uint32_t count, uint32_t* read);
bool WriteFile(HANDLE file, const void* buffer, uint32_t count, uint32_t* written);
uint32_t SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh, uint32_t method);
uint32_t GetFileSize(HANDLE file, uint32_t* high);
bool GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write);
// Sets the times given (null leaves a time as it is); creation is kept by
// this platform.
bool SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);
bool FlushFileBuffers(HANDLE file);

// Calendar conversions of file times (file_time.cpp). A file time is UTC; a
// system time outside 1601..30827 or with a field out of range is refused.
bool FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);
bool SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out);
bool FileTimeToLocalFileTime(const FILETIME* time, FILETIME* out);
// The last-write time of the running program's file (the one
// GetModuleFileNameA names): on this platform it stands for the link time
// stamp of the program's header. False when the file cannot be read.
bool GetExecutableFileTime(FILETIME* write);
bool CloseHandle(HANDLE handle);

bool DeleteFileA(const char* path);
bool CreateDirectoryA(const char* path);
bool RemoveDirectoryA(const char* path);
bool MoveFileA(const char* from, const char* to);
// With MOVEFILE_REPLACE_EXISTING an existing target is replaced in one step
// (readers see either the old file or the new one, never a mix).
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
bool MoveFileExA(const char* from, const char* to, uint32_t flags);
bool CopyFileA(const char* from, const char* to, bool failIfExists);
// The host has no hidden or system attribute: the layer records the ones a
// file was created with (CREATE_NEW, CREATE_ALWAYS) for the life of the
// process and reports them here.
uint32_t GetFileAttributesA(const char* path);

// Whether new files can be made in an existing folder, as the host sees it
// (a read-only mount refuses even root); false for a missing folder. The
// last error then says why.
bool folderWritable(const char* path);

// Directory listing: the pattern is a folder joined with a name pattern of
// '*' and '?' (matched without regard to case; "*.*" matches every name, as
// on Windows). "." and ".." are listed first, then the other names in the
// order of their case-folded names, as an NTFS folder lists them.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
bool FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
bool FindClose(HANDLE find);

// Memory-mapped files (read-only or read-write views of an open file).
constexpr uint32_t PAGE_READONLY = 0x02;
constexpr uint32_t PAGE_READWRITE = 0x04;
constexpr uint32_t FILE_MAP_WRITE = 0x2;
constexpr uint32_t FILE_MAP_READ = 0x4;
// Views start at multiples of this; a constant of the layer, so that mapping
// code never has to ask the system for it.
constexpr uint32_t kAllocationGranularity = 65536;

// Fills the whole description: the processor's as GetNativeSystemInfo gives
// it, the page size and the allocation granularity.
void GetSystemInfo(SYSTEM_INFO* info);

// Returns null on failure. A size of 0 maps the whole file.
HANDLE CreateFileMappingA(HANDLE file, uint32_t protect, uint32_t sizeHigh, uint32_t sizeLow);
// The offset must be a multiple of the allocation granularity; a view that
// reaches past the mapping's size is refused (null). A size of 0 maps to the
// end of the mapping.
void* MapViewOfFile(HANDLE mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow,
                    size_t size);
bool UnmapViewOfFile(const void* view);
// The size that the file behind a mapping has now (it may have shrunk since
// the mapping was made; bytes past it must not be read through a view), or
// 0 when it cannot be found.
uint64_t MappedFileSize(HANDLE mapping);

// The current folder of the process, in engine form.
std::string GetCurrentDirectoryA();

// Path forms. Engine paths: "\" separators, Windows-1251. Host paths: "/",
// UTF-8. `hostPath` resolves existing components without regard to case.
std::string toHostPath(const std::string& enginePath);
std::string toEnginePath(const std::string& hostPath);
// The host path of an engine path whose last component may not exist yet: the
// folders are resolved without regard to case, the name is kept as given.
std::string hostPathForCreate(const std::string& enginePath);

namespace test {
// Makes CreateFileA refuse a file that exists (ERROR_ACCESS_DENIED, as for
// a file that another program holds locked); `clearDeniedFiles` lifts it.
void denyFileAccess(const std::string& enginePath);
void clearDeniedFiles();
// Makes WriteFile fail (ERROR_HANDLE_DISK_FULL) once `bytes` more bytes have
// been written by the process, as a full disk would; a negative budget
// lifts it.
void failWritesAfter(int64_t bytes);
// Makes every change inside a folder (and of the folder itself) fail as on
// a read-only mount: files created or opened for writing, folders made or
// removed, files deleted, moved or replaced ("Read-only file system").
// Reading stays possible. `clearReadOnlyFolders` lifts it for all.
void makeFolderReadOnly(const std::string& enginePath);
void clearReadOnlyFolders();
}  // namespace test

}  // namespace platform
