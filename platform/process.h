// Process services: the executable's path, named events (the single-instance
// guard is a named event that becomes a lock file held for the life of the
// process), message boxes (written to standard error, never blocking), the
// per-user application-data folder, the user's name, critical sections and
// threads (over the standard library; the priority is recorded, not applied).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

struct EventObject;
using EventHandle = EventObject*;

constexpr uint32_t EVENT_MODIFY_STATE = 0x0002;
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

// The executable's full path in engine form; 0 on failure (the copied length
// otherwise, cut to capacity - 1).
uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t capacity);

// Named events across processes. Opening succeeds only while another live
// handle of the same name exists (in this or another process).
EventHandle OpenEventA(uint32_t access, bool inherit, const char* name);
EventHandle CreateEventA(bool manualReset, bool initialState, const char* name);
bool SetEvent(EventHandle event);
bool ResetEvent(EventHandle event);
// Waits at most `milliseconds` (0xFFFFFFFF forever); true when signalled.
bool WaitForEvent(EventHandle event, uint32_t milliseconds);
bool CloseEvent(EventHandle event);

// Writes the caption and the text to standard error and returns IDOK at once.
int MessageBoxA(void* window, const char* text, const char* caption, uint32_t type);

// One line of text on standard error (the line feed is added), for what the
// program tells the person who started it.
void writeStandardError(const std::string& line);

// The per-user application-data folder in engine form: $XDG_DATA_HOME, or
// ~/.local/share when unset. The folder is created when `create` is set.
bool SHGetFolderPathA(std::string* out, bool create);

// The value of a host environment variable, or empty.
std::string getEnvironment(const char* name);

// The name of the user running the program, UTF-16 and zero-terminated:
// the password entry's name, else $USER. `size` holds the buffer's capacity
// in characters; on success it becomes the characters written with the
// terminator. False when neither gives a name, and when the buffer is too
// small (`size` then holds the capacity needed).
bool GetUserNameW(char16_t* buffer, uint32_t* size);

// A critical section is recursive; TryEnter is a non-blocking try.
class CriticalSection {
 public:
  void enter() { m_lock.lock(); }
  bool tryEnter() { return m_lock.try_lock(); }
  void leave() { m_lock.unlock(); }

 private:
  std::recursive_mutex m_lock;
};

// The id of the calling thread.
uint64_t GetCurrentThreadId();

// Threads. A thread runs `procedure(argument)` at once; its result is the
// exit code. The handle is closed after the thread was waited for (closing
// a running thread waits for it first).
struct ThreadObject;
using ThreadHandle = ThreadObject*;
using ThreadProcedure = uint32_t (*)(void* argument);
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
ThreadHandle CreateThread(ThreadProcedure procedure, void* argument);
bool SetThreadPriority(ThreadHandle thread, int priority);
int GetThreadPriority(ThreadHandle thread);
// Waits until the thread has ended; its exit code into `exitCode` when given.
bool WaitForThread(ThreadHandle thread, uint32_t* exitCode);
bool CloseThread(ThreadHandle thread);

// Waits on the event until the clock service's counter (QueryPerformanceCounter)
// reaches `deadline`; true when the event was signalled first. With the fake
// clock installed the wait lasts until the fake time reaches the deadline,
// and the wait itself never moves the fake time (unlike Sleep), so a thread
// waiting here cannot race a test that drives the clock.
bool WaitForEventUntil(EventHandle event, int64_t deadline);

namespace test {
// Message boxes shown so far (caption and text), for tests.
struct ShownMessageBox {
  std::string caption;
  std::string text;
};
int messageBoxCount();
ShownMessageBox lastMessageBox();
// Makes GetModuleFileNameA answer `enginePath` (a program placed in another
// folder); an empty text restores the real executable.
void setModuleFileName(const std::string& enginePath);
// Threads created and not yet closed.
int liveThreadCount();
// While set, GetUserNameW finds no password entry (as for a user the
// system's user database does not know).
void hidePasswordEntry(bool hidden);
}  // namespace test

}  // namespace platform
