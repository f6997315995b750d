/*
 * Turns printf-style calls into log lines. Each entry function passes its kind and level to
 * logMessageV, which formats the text, hands it to the registered listeners and then to g_log. A
 * Log queues messages until it is enabled; from then on it formats them into a buffer that goes to
 * the file on an error, when room runs short, on a flush and on closing. The lock m_lock guards
 * this state, while a few atomics let the fault path find the finished lines without it.
 */
#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/data_stream.h"
#include "core/game_time.h"
#include "core/log_file.h"
#include "core/path_table.h"
#include "core/text_format.h"
#include "platform/fault_guard.h"
#include "platform/files.h"
#include "platform/process.h"

// The log that logMessageV writes to. While it is null, errors go to standard error and lesser
// messages reach the listeners alone.
Log* g_log = nullptr;

namespace {

std::mutex g_listenerLock;
// Built on first use, so registering works even during static initialization. Callers hold
// g_listenerLock. Ids grow with each registration, so the map's order is the order in which
// listeners are called.
std::map<int, LogListener>& listeners() {
  static std::map<int, LogListener> l;
  return l;
}
int g_nextListener = 1;
// Whether any listener is registered: messages are built for them only then.
std::atomic<size_t> g_listenerCount{0};
std::atomic<bool> g_processClosed{false};  // set once the application's log is closed
// The log whose file takes the fault report (the last one that opened its file).
std::atomic<Log*> g_faultLog{nullptr};

// Indexed by level, the most severe first. Each label is padded to exactly kLevelLabelLength
// characters, because appendLine copies that many without looking for the terminator.
const char* const kLevelLabels[] = {" SysError |", " Error    |", " Warning  |", " Info     |"};
constexpr size_t kLevelLabelLength = 11;
const char kInvalidMessage[] = "INVALID MESSAGE (EXCEPTION)";

// Listeners run with the lock held, and it is not recursive, so a listener must not log, register
// or remove from inside its call.
void notify(const LogMessage& m) {
  std::lock_guard<std::mutex> g(g_listenerLock);
  for (auto& entry : listeners()) entry.second(m);
}

// Writes `value` in decimal, zero-padded to `width` digits, as "%0*i" does
// for a value that is not negative; the end of the digits.
char* putNumber(char* at, unsigned value, int width) {
  // Digits come out lowest first and are copied back reversed: 7 with width 2 is collected as '7',
  // '0' and written as "07". No terminator is added.
  char digits[12];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  while (n < width) digits[n++] = '0';
  while (n > 0) *at++ = digits[--n];
  return at;
}

}  // namespace

int addLogListener(LogListener listener) {
  std::lock_guard<std::mutex> g(g_listenerLock);
  int id = g_nextListener++;
  listeners()[id] = std::move(listener);
  g_listenerCount.store(listeners().size());
  return id;
}

// Waits for a notify under way, so once this returns the listener is not called again. An unknown
// id changes nothing.
void removeLogListener(int id) {
  std::lock_guard<std::mutex> g(g_listenerLock);
  listeners().erase(id);
  g_listenerCount.store(listeners().size());
}

Log::Log() : m_buffer(new char[kBufferSize]) {
  m_queue.reserve(1024);
  // Closing g_log silences logMessageV for the whole process; constructing a new log lifts that.
  g_processClosed = false;
}

Log::~Log() { close(); }

const char* Log::levelLabel(int level) {
  return level >= 0 && level <= 3 ? kLevelLabels[level] : kLevelLabels[3];
}

void Log::add(int kind, int level, const char* text) {
  add(kind, level, text, text ? std::strlen(text) : 0);
}

void Log::add(int kind, int level, const char* text, size_t length) {
  if (!text) length = 0;
  platform::SYSTEMTIME time;
  // Read before the lock, so waiting for another thread does not shift the stamp.
  platform::GetLocalTime(&time);
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_closed) return;
  if (!m_enabled) {
    // The time travels with the message, so a line written much later still shows when it was
    // logged.
    LogMessage m;
    m.kind = kind;
    m.level = level;
    m.hasText = length > 0;
    if (m.hasText) m.text.assign(text, length);
    m.time = time;
    m.clock = g_gameTime ? g_gameTime->frameRealTime() : 0.0;
    m_queue.push_back(std::move(m));
    return;
  }
  // Messages from before the log was enabled come first.
  writeQueued();
  appendLine(time, level, text, length);
  // An error reaches the file at once, with everything before it.
  if (level <= LOG_ERROR) writeBuffer();
}

void Log::flush(bool) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  flushLocked();
}

// The caller holds m_lock. Before enabling, this leaves the queue as it is.
void Log::flushLocked() {
  if (m_closed || !m_enabled) return;
  writeQueued();
  writeBuffer();
}

void Log::writeQueued() {
  if (m_queue.empty()) return;
  // Taken out first: nothing that writing does may add to the list walked.
  std::vector<LogMessage> queued;
  queued.swap(m_queue);
  for (const LogMessage& m : queued) {
    appendLine(m.time, m.level, m.hasText ? m.text.data() : nullptr, m.text.size());
  }
  // Written messages are not read again; the list keeps its room.
  queued.clear();
  if (m_queue.empty()) m_queue.swap(queued);
}

// Writes nothing itself: the queued messages go out with the next add or flush.
void Log::enable() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_enabled = true;
}

bool Log::isEnabled() const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_enabled;
}

bool Log::isClosed() const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_closed;
}

std::string Log::outputPath() const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_outputPath;
}

size_t Log::pendingCount() const {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_queue.size();
}

// Tries once: a failure is remembered and not retried, so g_paths must be ready before the first
// line is written. An empty path fails quietly and lines are then dropped, whereas a file that
// cannot be opened sends them to standard error.
bool Log::openOutput() {
  if (m_file) return true;
  if (m_outputFailed) return false;
  std::string path = g_paths ? g_paths->get(PATH_LOG_FILE) : std::string();
  if (path.empty()) {
    m_outputFailed = true;
    return false;
  }
  std::string reason;
  m_file = openLogFile(path, &reason);
  if (!m_file) {
    m_outputFailed = true;
    reportUnwritable(path, reason);
    return false;
  }
  m_outputPath = path;
  // Goes straight to the file and still comes first, since appendLine opens the file before it
  // buffers anything.
  streamPrintf(*m_file, "Source from [%s]\r\n\r\n\r\n", path.c_str());
  platform::setFaultReportFile(path.c_str());
  m_reportsFaults = true;
  g_faultLog.store(this);
  return true;
}

void Log::reportUnwritable(const std::string& path, const std::string& reason) {
  m_standardError = true;
  const PathParts parts(path);
  const std::string folder = parts.join(parts.count() - 1);
  std::string line = "game: the log cannot be written in [" + platform::toHostPath(folder) + "]";
  if (!reason.empty()) line += " (" + reason + ")";
  // The saved games live in the same per-user folder: say so when they
  // cannot be written either, before the player finds out by losing one.
  const std::string saves = g_paths ? g_paths->get(PATH_SAVE_FOLDER) : std::string();
  const std::string user = g_paths ? g_paths->get(PATH_USER_FOLDER) : std::string();
  const std::string savesAt = unwritableSaveFolder(saves, user);
  if (!savesAt.empty()) line += ", nor can games be saved in [" + platform::toHostPath(savesAt) + "]";
  line += ": this run's log goes to standard error";
  platform::writeStandardError(line);
}

void Log::appendLine(const platform::SYSTEMTIME& t, int level, const char* text, size_t length) {
  const bool toFile = openOutput();
  if (!toFile && !m_standardError) return;
  if (!text || length == 0) {
    text = kInvalidMessage;
    length = sizeof kInvalidMessage - 1;
  }
  // "%04i-%02i-%02i %02i-%02i-%02i %s %s\r\n": the stamp, the label, the text.
  char head[64];
  // The stamp takes 20 characters for a four-digit year, as in "2024-01-05 07-08-09 "; with the
  // label's 11 and a blank the head is 32, well inside its 64.
  char* at = putNumber(head, t.wYear, 4);
  *at++ = '-';
  at = putNumber(at, t.wMonth, 2);
  *at++ = '-';
  at = putNumber(at, t.wDay, 2);
  *at++ = ' ';
  at = putNumber(at, t.wHour, 2);
  *at++ = '-';
  at = putNumber(at, t.wMinute, 2);
  *at++ = '-';
  at = putNumber(at, t.wSecond, 2);
  *at++ = ' ';
  std::memcpy(at, levelLabel(level), kLevelLabelLength);
  at += kLevelLabelLength;
  *at++ = ' ';
  const size_t headLength = size_t(at - head);
  if (!toFile) {
    platform::writeStandardError(std::string(head, headLength) + std::string(text, length));
    return;
  }
  // A line that fits is never split between two writes.
  if (kBufferSize - m_used < headLength + length + 2) writeBuffer();
  append(head, headLength);
  append(text, length);
  append("\r\n", 2);
  // Published only after the line's CR LF, so the fault path does not see a line still being
  // copied.
  m_complete.store(m_used, std::memory_order_release);
}

// Splits only a line longer than the whole buffer, as appendLine has made room for the others.
void Log::append(const char* bytes, size_t n) {
  while (n > 0) {
    if (m_used == kBufferSize) writeBuffer();
    size_t room = kBufferSize - m_used;
    size_t take = n < room ? n : room;
    std::memcpy(m_buffer.get() + m_used, bytes, take);
    m_used += take;
    bytes += take;
    n -= take;
  }
}

void Log::writeBuffer() {
  if (m_used > 0 && m_file) m_file->write(m_buffer.get(), int32_t(m_used));
  // Reset after the write, so a fault during it still finds the lines, and before the buffer is
  // filled again, so half-overwritten bytes are not reported.
  m_complete.store(0, std::memory_order_release);
  m_used = 0;
}

// Takes no lock, because the thread that faulted may hold it; the acquire load pairs with the
// release stores of m_complete.
void Log::writeBufferedForFault() {
  const Log* log = g_faultLog.load();
  if (!log) return;
  size_t n = log->m_complete.load(std::memory_order_acquire);
  if (n > 0) platform::writeFaultFileSafe(log->m_buffer.get(), n);
}

void Log::close() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_closed) return;
  // Must come before m_closed is set and the file is dropped, or the buffered lines would be lost.
  // A log that was never enabled writes nothing here, and its queue is discarded below.
  flushLocked();
  Log* self = this;
  // Clears the pointer only if it still names this log; another that opened its file later stays
  // registered.
  g_faultLog.compare_exchange_strong(self, nullptr);
  m_file.reset();
  if (m_reportsFaults) platform::setFaultReportFile(nullptr);
  m_reportsFaults = false;
  m_queue.clear();
  m_queue.shrink_to_fit();
  m_closed = true;
  if (g_log == this) g_processClosed = true;
}

void logMessageV(int kind, int level, const char* format, va_list args) {
  // After g_log has closed, messages are dropped before formatting, for listeners too.
  if (g_processClosed) return;
  char text[kLogMessageMax + 1];
  size_t length = formatIntoBuffer(text, kLogMessageMax, format, args);
  if (g_listenerCount.load(std::memory_order_relaxed) > 0) {
    LogMessage m;
    m.kind = kind;
    m.level = level;
    m.hasText = length > 0;
    m.text.assign(text, length);
    notify(m);
  }
  if (g_log) {
    g_log->add(kind, level, text, length);
  } else if (level <= LOG_ERROR) {
    std::fprintf(stderr, "%s %s\n", Log::levelLabel(level), text);
  }
}

// The result is zero, so a failing function can log and return false in one statement.
#define LOG_ENTRY(name, kind, level, result)  \
  result name(const char* format, ...) {      \
    va_list args;                             \
    va_start(args, format);                   \
    logMessageV(kind, level, format, args);   \
    va_end(args);                             \
    return static_cast<result>(0);            \
  }

#define LOG_ENTRY_VOID(name, kind, level)   \
  void name(const char* format, ...) {      \
    va_list args;                           \
    va_start(args, format);                 \
    logMessageV(kind, level, format, args); \
    va_end(args);                           \
  }

// The bool entries return false at every level, information included, so their result says nothing
// about whether the message was written.
LOG_ENTRY_VOID(logInfo, LOG_KIND_GENERAL, LOG_INFO)
LOG_ENTRY_VOID(logWarning, LOG_KIND_GENERAL, LOG_WARNING)
LOG_ENTRY_VOID(logSystem, LOG_KIND_SYSTEM, LOG_INFO)
LOG_ENTRY(logSystemError, LOG_KIND_SYSTEM, LOG_SYSERROR, bool)
LOG_ENTRY_VOID(logResource, LOG_KIND_RESOURCES, LOG_INFO)
LOG_ENTRY(logResourceError, LOG_KIND_RESOURCES, LOG_SYSERROR, bool)
LOG_ENTRY(logError, LOG_KIND_ERRORS, LOG_ERROR, bool)
LOG_ENTRY(logScript, LOG_KIND_SCRIPT, LOG_INFO, bool)
LOG_ENTRY(logScriptError, LOG_KIND_SCRIPT, LOG_ERROR, bool)
LOG_ENTRY(logQuest, LOG_KIND_QUEST, LOG_INFO, bool)
LOG_ENTRY(logQuestError, LOG_KIND_QUEST, LOG_ERROR, bool)
LOG_ENTRY(logDialog, LOG_KIND_DIALOG, LOG_INFO, bool)
LOG_ENTRY(logDialogError, LOG_KIND_DIALOG, LOG_ERROR, bool)
LOG_ENTRY(logScriptHost, LOG_KIND_SCRIPT_HOST, LOG_INFO, bool)
