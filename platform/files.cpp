/*
 * Carries out Windows-style file calls with POSIX system calls, handing callers pointers to a heap
 * object that serves as file, search or mapping handle by its kind. Path arguments are first
 * turned into host paths, with a case-insensitive folder search where the name as written does not
 * exist, and the resolved string is then the key for the refused files, read-only folders and
 * recorded attributes. Failures are mostly reported through a last-error value next to the return
 * value. A mapping is made from an open file and a view from a mapping; views live in a table of
 * their own, so they outlast both handles. The shared tables and the write budget are guarded by
 * mutexes, but a handle has no lock of its own.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/file_errors.h"
#include "platform/text.h"

namespace platform {

enum class ObjectKind { File, Find, Mapping };

// One type serves all three handle kinds, so functions must test `kind` before they use the fields
// of one kind. The object owns `fd`: a File has the descriptor it opened, a Mapping a duplicate,
// and a Find keeps -1 because its folder is already closed again.
struct FileObject {
  ObjectKind kind = ObjectKind::File;
  int fd = -1;
  bool writable = false;
  // Find
  std::vector<WIN32_FIND_DATAA> entries;
  // Index of the entry that FindNextFileA hands out next; FindFirstFileA delivers entry 0 itself
  // and leaves this at 1.
  size_t next = 0;
  // Mapping
  uint64_t mapSize = 0;
  uint32_t protect = 0;
};

namespace {

// munmap needs the length as well as the address, while UnmapViewOfFile is given the address
// alone, so both are kept from the time of mapping.
struct ViewInfo {
  void* base;
  size_t length;
};
// Guards g_readOnly as well as g_denied.
std::mutex g_deniedLock;
std::set<std::string> g_denied;  // host paths that CreateFileA refuses (test hook)

bool denied(const std::string& host) {
  std::lock_guard<std::mutex> g(g_deniedLock);
  return !g_denied.empty() && g_denied.count(host) != 0;
}

// Host folders whose contents cannot change, as on a read-only mount (test
// hook).
std::vector<std::string> g_readOnly;

bool underReadOnlyFolder(const std::string& host) {
  std::lock_guard<std::mutex> g(g_deniedLock);
  for (const std::string& folder : g_readOnly) {
    // A host path shorter than the folder also compares unequal here, so the index in the next
    // line stays within the string.
    if (host.compare(0, folder.size(), folder) != 0) continue;
    // The prefix must end at a component border: with "/a/b" listed, "/a/b" and "/a/b/c" match but
    // "/a/bc" does not.
    if (host.size() == folder.size() || host[folder.size()] == '/') return true;
  }
  return false;
}

// Whether a change of `host` is refused as a read-only mount refuses it;
// the error is then the host's.
bool refusedChange(const std::string& host) {
  if (!underReadOnlyFolder(host)) return false;
  // setErrorFromErrno reads errno, so it has to be set first, just as a failed system call would
  // leave it.
  errno = EROFS;
  setErrorFromErrno();
  return true;
}

// Bytes that may still be written before WriteFile fails (test hook); -1
// for no limit.
std::mutex g_writeBudgetLock;
int64_t g_writeBudget = -1;

// How many of `count` bytes the budget lets through; false once it is spent.
uint32_t allowedWrite(uint32_t count) {
  std::lock_guard<std::mutex> g(g_writeBudgetLock);
  if (g_writeBudget < 0) return count;
  // With a budget of 10 and a count of 16 this gives 10 and leaves 0; the next call gives 0. The
  // budget is charged here, before the bytes are written.
  const uint32_t allowed = uint32_t(std::min<int64_t>(g_writeBudget, count));
  g_writeBudget -= allowed;
  return allowed;
}

// The mapped views: user address -> mmap base and length. Never destroyed,
// since views may be unmapped by objects that end after this file's
// statics (a database owned by the application object, say).
struct ViewTable {
  std::mutex lock;
  std::map<const void*, ViewInfo> views;
};
ViewTable& viewTable() {
  // The pointer is set once, on first use, and C++ makes that initialisation thread-safe; the
  // table it points to is left allocated at exit.
  static ViewTable* table = new ViewTable;
  return *table;
}

constexpr uint32_t kRecordedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
std::mutex g_attributeLock;
std::map<std::string, uint32_t> g_attributes;  // host path -> hidden and system bits

void recordAttributes(const std::string& host, uint32_t flags) {
  std::lock_guard<std::mutex> g(g_attributeLock);
  // Flags with neither bit remove an older record, so a file made anew under the same path does
  // not inherit the attributes of the one before.
  if (flags & kRecordedAttributes) g_attributes[host] = flags & kRecordedAttributes;
  else g_attributes.erase(host);
}

uint32_t recordedAttributes(const std::string& host) {
  std::lock_guard<std::mutex> g(g_attributeLock);
  auto it = g_attributes.find(host);
  return it == g_attributes.end() ? 0 : it->second;
}

// The two pointer tests must come before the kind test, since neither null nor
// INVALID_HANDLE_VALUE may be dereferenced. Search and mapping handles are refused here, although
// a mapping has a descriptor too.
bool validFile(HANDLE h) {
  return h && h != INVALID_HANDLE_VALUE && h->kind == ObjectKind::File && h->fd >= 0;
}

FILETIME toFileTime(const struct timespec& ts) {
  // 100-ns intervals between 1601-01-01 and 1970-01-01.
  const uint64_t kEpochDiff = 116444736000000000ull;
  // One second after the Unix epoch gives 116444736000000000 + 10000000 = 116444736010000000.
  // Nanoseconds below a full 100 are dropped.
  uint64_t v = kEpochDiff + uint64_t(ts.tv_sec) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
  FILETIME ft;
  ft.dwLowDateTime = uint32_t(v);
  ft.dwHighDateTime = uint32_t(v >> 32);
  return ft;
}

void fillFindData(const std::string& name, const struct stat& st, WIN32_FIND_DATAA* d) {
  *d = WIN32_FIND_DATAA{};
  d->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Looks at the owner's write bit alone, not at whether this process could really write the file.
  if (!(st.st_mode & S_IWUSR)) d->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // `struct stat` has no creation time in POSIX, so the time of the last status change stands in
  // for it; a chmod or rename can move it.
  d->ftCreationTime = toFileTime(st.st_ctim);
  d->ftLastAccessTime = toFileTime(st.st_atim);
  d->ftLastWriteTime = toFileTime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  // A size of 5368709120 bytes (5 GiB) is split into a high word of 1 and a low word of
  // 1073741824.
  d->nFileSizeHigh = uint32_t(size >> 32);
  d->nFileSizeLow = uint32_t(size);
  std::string ansi = utf8ToAnsi(name);
  // Copies at most 259 bytes into the structure zeroed above, so the last byte stays 0 and a
  // longer name is cut but still terminated.
  std::strncpy(d->cFileName, ansi.c_str(), MAX_PATH - 1);
}

// Keeps only the latest '*' to go back to: on a mismatch that star takes one more character and
// matching resumes behind it. For "*.txt" and "a.b.txt" the first '.' matches, 'b' fails against
// 't', and the star grows until ".txt" fits the end. Going back to an earlier star could not find
// a match that the latest one misses.
bool wildcardMatch(const char* pat, const char* s) {
  // Iterative '*' / '?' matching without regard to case.
  const char* starPat = nullptr;
  const char* starS = nullptr;
  while (*s) {
    // A '*' in the pattern is kept out of the literal comparison, so it acts as a wildcard even
    // where the name holds a '*' itself.
    if (*pat == '?' || (*pat && *pat != '*' && toLowerAnsi(*pat) == toLowerAnsi(*s))) {
      ++pat;
      ++s;
    } else if (*pat == '*') {
      starPat = pat++;
      starS = s;
    } else if (starPat) {
      pat = starPat + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  // The name is used up here; stars left over match nothing, but any other remaining pattern
  // character means no match.
  return *pat == 0;
}

// Whether the entry name `entry` equals `want`, a name already lowered.
// Plain ASCII names are compared in place; others go through the code page.
bool sameNameNoCase(const char* entry, const std::string& want) {
  for (const char* c = entry; *c; ++c) {
    // A byte of 0x80 or above belongs to a multi-byte UTF-8 character, which cannot be compared
    // byte by byte with the code-page form in `want`.
    if (static_cast<unsigned char>(*c) >= 0x80) return lowerAnsi(utf8ToAnsi(entry)) == want;
  }
  return equalsLowered(entry, want);
}

// Finds the entry of `dir` whose name equals `name` without regard to case.
bool findNoCase(const std::string& dir, const std::string& name, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  const std::string want = lowerAnsi(utf8ToAnsi(name));
  bool ok = false;
  while (struct dirent* e = readdir(d)) {
    // The first match in readdir order wins. If a folder holds names that differ only in case,
    // which one is found depends on the host's order.
    if (sameNameNoCase(e->d_name, want)) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

std::string plainHostPath(const std::string& enginePath) {
  // Converted before the separators are replaced: in UTF-8 the byte of a backslash occurs only as
  // that character, so the loop cannot damage a multi-byte name.
  std::string p = ansiToUtf8(enginePath);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

// Resolves a host path component by component without regard to case, from
// its longest prefix that exists as written (usually all but the last
// component, so a path costs a couple of look-ups rather than one per
// folder). `keepLast` leaves the last component as given (for files about to
// be created). Components below one that cannot be found are kept as given;
// `missing` tells the caller so.
std::string resolveHostPath(const std::string& plain, bool keepLast, bool* missing) {
  *missing = false;
  struct stat st;
  // A path that exists as written is returned at once, also for `keepLast`. This test ends the
  // recursion at the longest existing prefix, and it makes an exact spelling win over one that
  // differs in case.
  if (plain.empty() || ::stat(plain.c_str(), &st) == 0) return plain;
  size_t end = plain.size();
  while (end > 1 && plain[end - 1] == '/') --end;
  const size_t slash = plain.rfind('/', end - 1);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string part = plain.substr(start, end - start);
  std::string out;
  if (slash != std::string::npos) {
    size_t parentEnd = slash;
    while (parentEnd > 0 && plain[parentEnd - 1] == '/') --parentEnd;
    // The parent is resolved with `keepLast` false, since only the outermost name may be new.
    // Where only "/data/maps" exists, "/Data/MAPS/x.dat" recurses to "/Data", found as "/data",
    // then "MAPS" becomes "maps", and the result is "/data/maps/x.dat".
    out = parentEnd == 0 ? std::string("/")
                         : resolveHostPath(plain.substr(0, parentEnd), false, missing);
  }
  // A separator is added only between two real parts, so a root of "/" does not become "//" and a
  // relative name does not become absolute.
  std::string next = out.empty() || out == "/" ? out + part : out + "/" + part;
  // Once a folder is missing, nothing below it can be found, so no further folder is read. lstat
  // is used so that a symbolic link counts as present even when its target is gone.
  if (!*missing && !keepLast && part != "." && part != ".." && !part.empty() &&
      ::lstat(next.c_str(), &st) != 0) {
    std::string real;
    if (findNoCase(out.empty() ? "." : out, part, &real)) {
      next = out.empty() || out == "/" ? out + real : out + "/" + real;
    } else {
      *missing = true;
    }
  }
  // Trailing slashes were cut off to isolate the last component; one is put back however many
  // there were.
  if (end < plain.size()) next += '/';
  return next;
}

std::string resolvePath(const std::string& enginePath, bool keepLast) {
  bool missing = false;
  return resolveHostPath(plainHostPath(enginePath), keepLast, &missing);
}

}  // namespace

std::string toHostPath(const std::string& enginePath) { return resolvePath(enginePath, false); }

std::string hostPathForCreate(const std::string& enginePath) {
  return resolvePath(enginePath, true);
}

std::string toEnginePath(const std::string& hostPath) {
  std::string p = utf8ToAnsi(hostPath);
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

// Returns a new object that the caller must release with CloseHandle, or INVALID_HANDLE_VALUE, not
// null, on failure. The third argument, the share mode, has no effect.
HANDLE CreateFileA(const char* path, uint32_t access, uint32_t, uint32_t disposition,
                   uint32_t flags) {
  if (!path || !*path) {
    setError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool write = (access & GENERIC_WRITE) != 0;
  bool read = (access & GENERIC_READ) != 0;
  // Without GENERIC_WRITE the file is opened for reading, even when GENERIC_READ was not asked for
  // either.
  int mode = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: mode |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: mode |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: mode |= O_CREAT; break;
    case TRUNCATE_EXISTING: mode |= O_TRUNC; break;
    default: break;
  }
  // Create-style opens of an existing file find it without regard to case;
  // a file that is not there is made under its name as given.
  std::string host = toHostPath(path);
  if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) host = hostPathForCreate(path);
  }
  // Tested after resolution because denyFileAccess stores resolved paths; the engine path would
  // not match them.
  if (denied(host)) {
    setError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if ((write || (mode & O_CREAT)) && refusedChange(host)) return INVALID_HANDLE_VALUE;
  int fd = ::open(host.c_str(), mode | O_CLOEXEC, 0644);
  if (fd < 0) {
    setErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // POSIX lets a folder be opened for reading, so it is recognised afterwards through the
  // descriptor and refused, which keeps folders from becoming File handles.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    setError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
#ifdef POSIX_FADV_RANDOM
  if (flags & FILE_FLAG_RANDOM_ACCESS) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
#endif
  // Done only after a successful open and only for the two creating dispositions; opening an
  // existing file in another way leaves its recorded bits alone.
  if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS) recordAttributes(host, flags);
  auto* f = new FileObject;
  f->kind = ObjectKind::File;
  f->fd = fd;
  f->writable = write;
  setError(ERROR_SUCCESS);
  return f;
}

// Repeats short reads until `count` bytes or the end of the file. Reaching the end is success:
// asking for 100 bytes with 30 left returns true with `*read` 30, and the next call returns true
// with 0.
bool ReadFile(HANDLE file, void* buffer, uint32_t count, uint32_t* read) {
  if (read) *read = 0;
  if (!validFile(file) || (!buffer && count)) {
    setError(ERROR_INVALID_HANDLE);
    return false;
  }
  uint32_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(file->fd, p + done, count - done);
    if (n < 0) {
      // A signal may interrupt the call before it transfers anything, so it is repeated rather
      // than reported.
      if (errno == EINTR) continue;
      setErrorFromErrno();
      if (read) *read = done;
      return false;
    }
    if (n == 0) break;
    done += uint32_t(n);
  }
  if (read) *read = done;
  return true;
}

bool WriteFile(HANDLE file, const void* buffer, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  if (!validFile(file) || !file->writable || (!buffer && count)) {
    setError(ERROR_ACCESS_DENIED);
    return false;
  }
  uint32_t done = 0;
  auto* p = static_cast<const char*>(buffer);
  // A cut allowance still writes its part: with 8 bytes of budget and a count of 20, 8 bytes reach
  // the file, `*written` is 8, and the call then fails as disk full.
  const uint32_t allowed = allowedWrite(count);
  while (done < allowed) {
    ssize_t n = ::write(file->fd, p + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setErrorFromErrno();
      if (written) *written = done;
      return false;
    }
    done += uint32_t(n);
  }
  if (written) *written = done;
  if (done < count) {
    setError(ERROR_HANDLE_DISK_FULL);
    return false;
  }
  return true;
}

uint32_t SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh, uint32_t method) {
  if (!validFile(file)) {
    setError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // The low half is made unsigned first, or a set top bit would spread into the high half: high 0
  // with low -2147483648 means +2147483648. Without a high word the distance is a plain signed
  // 32-bit value.
  int64_t dist = distanceHigh ? (int64_t(*distanceHigh) << 32) | uint32_t(distance) : distance;
  int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
  off_t pos = ::lseek(file->fd, off_t(dist), whence);
  if (pos < 0) {
    setError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = int32_t(uint64_t(pos) >> 32);
  // The low word of a real position can equal INVALID_SET_FILE_POINTER, so the error is cleared to
  // let callers tell that from a failure.
  setError(ERROR_SUCCESS);
  return uint32_t(pos);
}

uint32_t GetFileSize(HANDLE file, uint32_t* high) {
  struct stat st;
  if (!validFile(file) || ::fstat(file->fd, &st) != 0) {
    setError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  if (high) *high = uint32_t(uint64_t(st.st_size) >> 32);
  return uint32_t(st.st_size);
}

bool GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
  struct stat st;
  if (!validFile(file) || ::fstat(file->fd, &st) != 0) return false;
  if (creation) *creation = toFileTime(st.st_ctim);
  if (access) *access = toFileTime(st.st_atim);
  if (write) *write = toFileTime(st.st_mtim);
  return true;
}

bool SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write) {
  (void)creation;
  if (!validFile(file)) {
    setError(ERROR_INVALID_HANDLE);
    return false;
  }
  auto toTimespec = [](const FILETIME* t) {
    struct timespec ts{};
    if (!t) {
      ts.tv_nsec = UTIME_OMIT;
      return ts;
    }
    const uint64_t kEpochDiff = 116444736000000000ull;
    uint64_t v = (uint64_t(t->dwHighDateTime) << 32) | t->dwLowDateTime;
    int64_t since = int64_t(v) - int64_t(kEpochDiff);
    // Rounds down also for times before 1970, because tv_nsec must not be negative. For -1
    // interval this gives secs -1, and the next lines give (-1 + 10000000) * 100 = 999999900 ns.
    int64_t secs = since >= 0 ? since / 10000000 : -((-since + 9999999) / 10000000);
    ts.tv_sec = time_t(secs);
    ts.tv_nsec = long((since - secs * 10000000) * 100);
    return ts;
  };
  // futimens expects the access time first and the modification time second.
  struct timespec times[2] = {toTimespec(access), toTimespec(write)};
  if (::futimens(file->fd, times) != 0) {
    setErrorFromErrno();
    return false;
  }
  return true;
}

bool FlushFileBuffers(HANDLE file) {
  if (!validFile(file)) return false;
  return ::fsync(file->fd) == 0;
}

bool CloseHandle(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) {
    setError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Takes any handle kind; a search has no descriptor to close. Views made from a mapping stay
  // valid, as mmap does not need the descriptor afterwards.
  if (h->fd >= 0) ::close(h->fd);
  delete h;
  return true;
}

bool DeleteFileA(const char* path) {
  if (!path) return false;
  std::string host = toHostPath(path);
  struct stat st;
  // Folders are turned away before unlink, whose own error for them differs between hosts.
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    setError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (refusedChange(host)) return false;
  if (::unlink(host.c_str()) != 0) {
    setErrorFromErrno();
    return false;
  }
  // Forgets the hidden and system bits, so that a later file of this name does not show them.
  recordAttributes(host, 0);
  return true;
}

bool CreateDirectoryA(const char* path) {
  if (!path) return false;
  std::string host = hostPathForCreate(path);
  struct stat st;
  // A path that already exists goes on to mkdir, so the caller learns that it exists rather than
  // that the folder is read-only.
  if (::stat(host.c_str(), &st) != 0 && refusedChange(host)) return false;
  if (::mkdir(host.c_str(), 0755) != 0) {
    setErrorFromErrno();
    return false;
  }
  return true;
}

bool RemoveDirectoryA(const char* path) {
  if (!path) return false;
  const std::string host = toHostPath(path);
  if (refusedChange(host)) return false;
  if (::rmdir(host.c_str()) != 0) {
    setErrorFromErrno();
    return false;
  }
  return true;
}

bool MoveFileA(const char* from, const char* to) {
  if (!from || !to) return false;
  std::string dst = hostPathForCreate(to);
  struct stat st;
  // rename would silently replace an existing target, so it is looked for first. The target keeps
  // its spelling as given, so on a case-sensitive host "a.txt" can be renamed to "A.txt".
  if (::stat(dst.c_str(), &st) == 0) {
    setError(ERROR_ALREADY_EXISTS);
    return false;
  }
  const std::string src = toHostPath(from);
  if (refusedChange(src) || refusedChange(dst)) return false;
  if (::rename(src.c_str(), dst.c_str()) != 0) {
    setErrorFromErrno();
    return false;
  }
  return true;
}

bool MoveFileExA(const char* from, const char* to, uint32_t flags) {
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileA(from, to);
  if (!from || !to) return false;
  // rename() replaces the target atomically on the same file system.
  const std::string src = toHostPath(from);
  const std::string dst = hostPathForCreate(to);
  if (refusedChange(src) || refusedChange(dst)) return false;
  if (::rename(src.c_str(), dst.c_str()) != 0) {
    setErrorFromErrno();
    return false;
  }
  return true;
}

bool CopyFileA(const char* from, const char* to, bool failIfExists) {
  // The source is opened first, so a missing source fails before the target is created or emptied.
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (in == INVALID_HANDLE_VALUE) return false;
  HANDLE out = CreateFileA(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    uint32_t n = 0;
    if (!ReadFile(in, buf, sizeof buf, &n)) { ok = false; break; }
    if (n == 0) break;
    uint32_t w = 0;
    if (!WriteFile(out, buf, n, &w) || w != n) { ok = false; break; }
  }
  CloseHandle(in);
  CloseHandle(out);
  return ok;
}

uint32_t GetFileAttributesA(const char* path) {
  if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  std::string host = toHostPath(path);
  if (::stat(host.c_str(), &st) != 0) {
    setErrorFromErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  uint32_t attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
  // A recorded bit replaces the NORMAL flag: a writable hidden file goes from 0x80 to 0x02.
  if (uint32_t extra = recordedAttributes(host)) attr = (attr & ~FILE_ATTRIBUTE_NORMAL) | extra;
  return attr;
}

bool folderWritable(const char* path) {
  if (!path || !*path) {
    setError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::string host = toHostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    setErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // stat succeeded on something that is not a folder, so errno is set by hand to give the error
    // a matching host reason.
    errno = ENOTDIR;
    setErrorFromErrno();
    return false;
  }
  if (refusedChange(host)) return false;
  // Making an entry in a folder needs search permission as well as write permission.
  if (::access(host.c_str(), W_OK | X_OK) != 0) {
    setErrorFromErrno();
    return false;
  }
  setError(ERROR_SUCCESS);
  return true;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  std::string pat = pattern;
  size_t cut = pat.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string() : pat.substr(0, cut);
  std::string name = cut == std::string::npos ? pat : pat.substr(cut + 1);
  // For a pattern such as "\*.*" the text before the separator is empty, which would be taken as
  // the current folder; this restores the root.
  if (cut == 0) dir = "\\";
  std::string hostDir = dir.empty() ? "." : toHostPath(dir);
  auto* f = new FileObject;
  f->kind = ObjectKind::Find;
  bool wild = name.find_first_of("*?") != std::string::npos;
  // Taken literally, "*.*" demands a dot and would miss a name such as "README".
  if (name == "*.*") name = "*";
  if (!wild) {
    // A plain name: one entry when it exists (matched without regard to case).
    std::string real;
    std::string full;
    struct stat st;
    if (findNoCase(hostDir, ansiToUtf8(name), &real)) {
      full = hostDir + "/" + real;
      if (::stat(full.c_str(), &st) == 0) {
        WIN32_FIND_DATAA d;
        fillFindData(real, st, &d);
        f->entries.push_back(d);
      }
    }
  } else if (DIR* d = opendir(hostDir.c_str())) {
    // The whole folder is read into `entries` now, so FindNextFileA works from a snapshot and does
    // not see later changes.
    while (struct dirent* e = readdir(d)) {
      std::string ansi = utf8ToAnsi(e->d_name);
      if (!wildcardMatch(name.c_str(), ansi.c_str())) continue;
      struct stat st;
      std::string full = hostDir + "/" + e->d_name;
      if (::stat(full.c_str(), &st) != 0) continue;
      WIN32_FIND_DATAA fd;
      fillFindData(e->d_name, st, &fd);
      f->entries.push_back(fd);
    }
    closedir(d);
    auto rank = [](const WIN32_FIND_DATAA& e) {
      std::string n = e.cFileName;
      return n == "." ? 0 : n == ".." ? 1 : 2;
    };
    std::sort(f->entries.begin(), f->entries.end(),
              [&rank](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
                int ra = rank(a), rb = rank(b);
                if (ra != rb) return ra < rb;
                int c = compareNoCase(a.cFileName, b.cFileName);
                // Names that compare equal without case fall back to a byte comparison, so their
                // order does not depend on readdir.
                return c != 0 ? c < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
              });
  }
  // Covers a folder that could not be opened as well as one without a match. No handle goes to the
  // caller, so the object is freed here.
  if (f->entries.empty()) {
    delete f;
    setError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = f->entries[0];
  f->next = 1;
  return f;
}

bool FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  if (!find || find == INVALID_HANDLE_VALUE || find->kind != ObjectKind::Find || !data) {
    return false;
  }
  if (find->next >= find->entries.size()) {
    setError(ERROR_NO_MORE_FILES);
    return false;
  }
  *data = find->entries[find->next++];
  return true;
}

bool FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE || find->kind != ObjectKind::Find) return false;
  delete find;
  return true;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  GetNativeSystemInfo(info);
  // Set after the native call, so these two values stand whatever that call put into the fields.
  info->dwPageSize = uint32_t(::sysconf(_SC_PAGESIZE));
  info->dwAllocationGranularity = kAllocationGranularity;
}

HANDLE CreateFileMappingA(HANDLE file, uint32_t protect, uint32_t sizeHigh, uint32_t sizeLow) {
  if (!validFile(file)) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (protect == PAGE_READWRITE && !file->writable) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return nullptr;
  uint64_t want = (uint64_t(sizeHigh) << 32) | sizeLow;
  uint64_t size = want ? want : uint64_t(st.st_size);
  if (size == 0) {
    // Windows refuses to map an empty file.
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A mapping larger than the file needs the file to grow first, which is allowed only for
  // read-write mappings; ftruncate fills the added bytes with zeros.
  if (size > uint64_t(st.st_size)) {
    if (protect != PAGE_READWRITE || ::ftruncate(file->fd, off_t(size)) != 0) {
      setError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  // The mapping gets its own descriptor, so the caller may close the file handle while the mapping
  // is still in use.
  int fd = ::dup(file->fd);
  if (fd < 0) return nullptr;
  auto* m = new FileObject;
  m->kind = ObjectKind::Mapping;
  m->fd = fd;
  m->mapSize = size;
  m->protect = protect;
  return m;
}

void* MapViewOfFile(HANDLE mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow,
                    size_t size) {
  if (!mapping || mapping == INVALID_HANDLE_VALUE || mapping->kind != ObjectKind::Mapping) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t offset = (uint64_t(offsetHigh) << 32) | offsetLow;
  if (offset % kAllocationGranularity != 0 || offset >= mapping->mapSize) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // With a mapping of 100000 bytes and an offset of 65536, size 0 gives a length of 34464, while a
  // size of 40000 would end at 105536 and is refused below.
  uint64_t length = size ? size : mapping->mapSize - offset;
  if (offset + length > mapping->mapSize) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) != 0;
  if (write && mapping->protect != PAGE_READWRITE) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // MAP_SHARED makes writes through the view reach the file; a private mapping would keep them in
  // this process.
  void* p = ::mmap(nullptr, size_t(length), PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED,
                   mapping->fd, off_t(offset));
  if (p == MAP_FAILED) {
    setErrorFromErrno();
    return nullptr;
  }
  ViewTable& table = viewTable();
  std::lock_guard<std::mutex> g(table.lock);
  table.views[p] = ViewInfo{p, size_t(length)};
  return p;
}

bool UnmapViewOfFile(const void* view) {
  ViewInfo info{};
  {
    ViewTable& table = viewTable();
    std::lock_guard<std::mutex> g(table.lock);
    // Only the exact address that MapViewOfFile returned is found; a pointer into the middle of a
    // view yields false.
    auto it = table.views.find(view);
    if (it == table.views.end()) return false;
    info = it->second;
    // Removed before munmap: once unmapped, the address may be given to a new view on another
    // thread, and a later erase would drop that view's entry.
    table.views.erase(it);
  }
  return ::munmap(info.base, info.length) == 0;
}

uint64_t MappedFileSize(HANDLE mapping) {
  if (!mapping || mapping == INVALID_HANDLE_VALUE || mapping->kind != ObjectKind::Mapping) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  }
  struct stat st;
  // Asks the file anew, since `mapSize` stays as it was when the mapping was made.
  if (::fstat(mapping->fd, &st) != 0) {
    setErrorFromErrno();
    return 0;
  }
  return uint64_t(st.st_size);
}

namespace test {
void denyFileAccess(const std::string& enginePath) {
  std::string host = toHostPath(enginePath);
  std::lock_guard<std::mutex> g(g_deniedLock);
  g_denied.insert(host);
}
void clearDeniedFiles() {
  std::lock_guard<std::mutex> g(g_deniedLock);
  g_denied.clear();
}
void failWritesAfter(int64_t bytes) {
  std::lock_guard<std::mutex> g(g_writeBudgetLock);
  g_writeBudget = bytes < 0 ? -1 : bytes;
}
void makeFolderReadOnly(const std::string& enginePath) {
  // Trailing slashes are trimmed below because underReadOnlyFolder expects the separator right
  // after the stored folder.
  std::string host = toHostPath(enginePath);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  std::lock_guard<std::mutex> g(g_deniedLock);
  g_readOnly.push_back(host);
}
void clearReadOnlyFolders() {
  std::lock_guard<std::mutex> g(g_deniedLock);
  g_readOnly.clear();
}
}  // namespace test

std::string GetCurrentDirectoryA() {
  char buf[4096];
  // A current folder whose path does not fit the buffer gives an empty string, like any other
  // getcwd failure.
  if (!::getcwd(buf, sizeof buf)) return std::string();
  return toEnginePath(buf);
}

}  // namespace platform
