#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform {

struct EventObject {
  std::string name;
  int lockFd = -1;  // named events hold a lock file
  std::mutex lock;
  std::condition_variable cv;
  bool manualReset = true;
  bool signalled = false;
};

namespace {

std::mutex g_moduleLock;
std::string g_moduleOverride;  // test hook: the executable's path

std::mutex g_boxLock;
int g_boxCount = 0;
test::ShownMessageBox g_lastBox;

std::string lockFilePath(const std::string& name) {
  std::string dir = getEnvironment("XDG_RUNTIME_DIR");
  if (dir.empty()) dir = "/tmp";
  std::string safe;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    safe += (std::isalnum(u) || c == '-' || c == '_') ? c : '_';
  }
  const char* user = getenv("USER");
  std::string who = user && *user ? user : std::to_string(::getuid());
  return dir + "/" + safe + "-" + who + ".lock";
}

}  // namespace

uint32_t GetModuleFileNameA(void*, char* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return 0;
  std::string engine;
  {
    std::lock_guard<std::mutex> g(g_moduleLock);
    engine = g_moduleOverride;
  }
  if (engine.empty()) {
    char host[4096];
    ssize_t n = ::readlink("/proc/self/exe", host, sizeof host - 1);
    if (n <= 0) return 0;
    host[n] = 0;
    engine = toEnginePath(host);
  }
  size_t len = engine.size() < capacity - 1 ? engine.size() : capacity - 1;
  std::memcpy(buffer, engine.data(), len);
  buffer[len] = 0;
  return uint32_t(len);
}

EventHandle OpenEventA(uint32_t, bool, const char* name) {
  if (!name) return nullptr;
  std::string path = lockFilePath(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The event exists while some process holds the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return nullptr;
  }
  auto* e = new EventObject;
  e->name = name;
  ::close(fd);
  return e;
}

EventHandle CreateEventA(bool manualReset, bool initialState, const char* name) {
  auto* e = new EventObject;
  e->manualReset = manualReset;
  e->signalled = initialState;
  if (name) {
    e->name = name;
    std::string path = lockFilePath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      delete e;
      SetLastError(ERROR_ALREADY_EXISTS);
      return nullptr;
    }
    e->lockFd = fd;
  }
  return e;
}

bool SetEvent(EventHandle e) {
  if (!e) return false;
  {
    std::lock_guard<std::mutex> g(e->lock);
    e->signalled = true;
  }
  e->cv.notify_all();
  return true;
}

bool ResetEvent(EventHandle e) {
  if (!e) return false;
  std::lock_guard<std::mutex> g(e->lock);
  e->signalled = false;
  return true;
}

bool WaitForEvent(EventHandle e, uint32_t milliseconds) {
  if (!e) return false;
  std::unique_lock<std::mutex> g(e->lock);
  auto ready = [e] { return e->signalled; };
  bool ok;
  if (milliseconds == 0xFFFFFFFFu) {
    e->cv.wait(g, ready);
    ok = true;
  } else {
    ok = e->cv.wait_for(g, std::chrono::milliseconds(milliseconds), ready);
  }
  if (ok && !e->manualReset) e->signalled = false;
  return ok;
}

bool CloseEvent(EventHandle e) {
  if (!e) return false;
  if (e->lockFd >= 0) {
    ::flock(e->lockFd, LOCK_UN);
    ::close(e->lockFd);
  }
  delete e;
  return true;
}

int MessageBoxA(void*, const char* text, const char* caption, uint32_t) {
  {
    std::lock_guard<std::mutex> g(g_boxLock);
    ++g_boxCount;
    g_lastBox.caption = caption ? caption : "";
    g_lastBox.text = text ? text : "";
  }
  std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return IDOK;
}

void writeStandardError(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

bool SHGetFolderPathA(std::string* out, bool create) {
  if (!out) return false;
  std::string dir = getEnvironment("XDG_DATA_HOME");
  if (dir.empty()) {
    std::string home = getEnvironment("HOME");
    if (home.empty()) {
      if (struct passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    }
    if (home.empty()) return false;
    dir = home + "/.local/share";
  }
  if (create) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
      if (i == dir.size() || (dir[i] == '/' && i > 0)) {
        partial = dir.substr(0, i);
        ::mkdir(partial.c_str(), 0755);
      }
    }
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *out = toEnginePath(dir);
  return true;
}

std::string getEnvironment(const char* name) {
  const char* v = name ? std::getenv(name) : nullptr;
  return v ? std::string(v) : std::string();
}

namespace {
std::atomic<bool> g_passwordEntryHidden{false};
}  // namespace

bool GetUserNameW(char16_t* buffer, uint32_t* size) {
  if (!buffer || !size) return false;
  std::string name;
  if (!g_passwordEntryHidden.load()) {
    if (struct passwd* pw = ::getpwuid(::getuid())) name = pw->pw_name ? pw->pw_name : "";
  }
  if (name.empty()) name = getEnvironment("USER");
  if (name.empty()) return false;
  const WideString wide = utf8ToWide(name);
  const uint32_t needed = uint32_t(wide.size()) + 1;
  if (*size < needed) {
    *size = needed;
    return false;
  }
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  *size = needed;
  return true;
}

uint64_t GetCurrentThreadId() {
  return uint64_t(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

struct ThreadObject {
  std::thread thread;
  std::mutex lock;
  bool ended = false;
  uint32_t exitCode = 0;
  int priority = THREAD_PRIORITY_NORMAL;
};

namespace {
std::atomic<int> g_liveThreads{0};
}  // namespace

ThreadHandle CreateThread(ThreadProcedure procedure, void* argument) {
  if (!procedure) return nullptr;
  auto* t = new ThreadObject();
  ++g_liveThreads;
  t->thread = std::thread([t, procedure, argument] {
    const uint32_t code = procedure(argument);
    std::lock_guard<std::mutex> g(t->lock);
    t->exitCode = code;
    t->ended = true;
  });
  return t;
}

bool SetThreadPriority(ThreadHandle thread, int priority) {
  if (!thread) return false;
  std::lock_guard<std::mutex> g(thread->lock);
  thread->priority = priority;
  return true;
}

int GetThreadPriority(ThreadHandle thread) {
  if (!thread) return THREAD_PRIORITY_NORMAL;
  std::lock_guard<std::mutex> g(thread->lock);
  return thread->priority;
}

bool WaitForThread(ThreadHandle thread, uint32_t* exitCode) {
  if (!thread) return false;
  // A thread cannot wait for itself.
  if (thread->thread.joinable() && thread->thread.get_id() == std::this_thread::get_id()) {
    return false;
  }
  if (thread->thread.joinable()) thread->thread.join();
  if (exitCode) {
    std::lock_guard<std::mutex> g(thread->lock);
    *exitCode = thread->exitCode;
  }
  return true;
}

bool CloseThread(ThreadHandle thread) {
  if (!thread) return false;
  if (!WaitForThread(thread, nullptr)) return false;
  delete thread;
  --g_liveThreads;
  return true;
}

bool WaitForEventUntil(EventHandle event, int64_t deadline) {
  if (!event) return false;
  int64_t now = 0;
  QueryPerformanceCounter(&now);
  if (test::fakeClockInstalled()) {
    // The fake time moves only when a test moves it: look again every
    // millisecond of real time.
    while (now < deadline) {
      if (WaitForEvent(event, 1)) return true;
      QueryPerformanceCounter(&now);
    }
    return WaitForEvent(event, 0);
  }
  int64_t frequency = 1;
  QueryPerformanceFrequency(&frequency);
  const int64_t left = deadline > now ? deadline - now : 0;
  const int64_t milliseconds = left * 1000 / (frequency > 0 ? frequency : 1);
  return WaitForEvent(event, uint32_t(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds));
}

namespace test {
void hidePasswordEntry(bool hidden) { g_passwordEntryHidden.store(hidden); }

int liveThreadCount() { return g_liveThreads.load(); }

int messageBoxCount() {
  std::lock_guard<std::mutex> g(g_boxLock);
  return g_boxCount;
}
ShownMessageBox lastMessageBox() {
  std::lock_guard<std::mutex> g(g_boxLock);
  return g_lastBox;
}
void setModuleFileName(const std::string& enginePath) {
  std::lock_guard<std::mutex> g(g_moduleLock);
  g_moduleOverride = enginePath;
}
}  // namespace test

}  // namespace platform
