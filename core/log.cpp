#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/crash_report.h"
#include "core/folders.h"
#include "core/game_time.h"
#include "core/path_table.h"
#include "core/win_file_stream.h"
#include "platform/fault_guard.h"
#include "platform/files.h"

Log* g_log = nullptr;

namespace {

std::mutex g_listenerLock;
std::map<int, LogListener>& listeners() {
  static std::map<int, LogListener> l;
  return l;
}
int g_nextListener = 1;
std::atomic<bool> g_processClosed{false};  // set once the application's log is closed

const char* const kLevelLabels[] = {" SysError |", " Error    |", " Warning  |", " Info     |"};

void notify(const LogMessage& m) {
  std::lock_guard<std::mutex> g(g_listenerLock);
  for (auto& entry : listeners()) entry.second(m);
}

}  // namespace

std::string formatBounded(size_t limit, const char* format, va_list args) {
  if (!format) return std::string();
  std::string out(limit + 1, '\0');
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(&out[0], limit + 1, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  out.resize(size_t(n) < limit ? size_t(n) : limit);
  return out;
}

std::string formatText(size_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = formatBounded(limit, format, args);
  va_end(args);
  return s;
}

int32_t streamPrintf(DataStream& stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatBounded(2047, format, args);
  va_end(args);
  return stream.write(text.data(), int32_t(text.size()));
}

int addLogListener(LogListener listener) {
  std::lock_guard<std::mutex> g(g_listenerLock);
  int id = g_nextListener++;
  listeners()[id] = std::move(listener);
  return id;
}

void removeLogListener(int id) {
  std::lock_guard<std::mutex> g(g_listenerLock);
  listeners().erase(id);
}

Log::Log() {
  m_queue.reserve(1024);
  g_processClosed = false;
}

Log::~Log() { close(); }

const char* Log::levelLabel(int level) {
  return level >= 0 && level <= 3 ? kLevelLabels[level] : kLevelLabels[3];
}

void Log::add(int kind, int level, const char* text) {
  LogMessage m;
  m.kind = kind;
  m.level = level;
  m.hasText = text && *text;
  if (m.hasText) m.text = text;
  platform::GetLocalTime(&m.time);
  m.clock = g_gameTime ? g_gameTime->frameRealTime() : 0.0;
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_closed) return;
    m_queue.push_back(std::move(m));
  }
  flush(true);
}

void Log::flush(bool) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_closed || !m_enabled) return;
  for (const LogMessage& m : m_queue) writeLine(m);
  // Written messages are not read again.
  m_queue.clear();
}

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

bool Log::openOutput() {
  if (m_file) return true;
  if (m_outputFailed) return false;
  std::string path = g_paths ? g_paths->get(PATH_LOG_FILE) : std::string();
  if (path.empty()) {
    m_outputFailed = true;
    return false;
  }
  // The previous run's log may hold its only crash report: keep it aside.
  std::string previous = path + ".prev";
  if (fileExists(path)) {
    platform::DeleteFileA(previous.c_str());
    if (!platform::MoveFileA(path.c_str(), previous.c_str())) platform::DeleteFileA(path.c_str());
  }
  createFoldersForFile(path);
  m_file = WinFileStream::openFileForWrite(path);
  if (!m_file) {
    m_outputFailed = true;
    return false;
  }
  m_outputPath = path;
  streamPrintf(*m_file, "Source from [%s]\r\n\r\n\r\n", path.c_str());
  platform::setFaultReportFile(path.c_str());
  m_reportsFaults = true;
  prepareCrashReport();
  return true;
}

void Log::writeLine(const LogMessage& m) {
  if (!openOutput()) return;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04i-%02i-%02i %02i-%02i-%02i", m.time.wYear, m.time.wMonth,
                m.time.wDay, m.time.wHour, m.time.wMinute, m.time.wSecond);
  std::string line = stamp;
  line += ' ';
  line += levelLabel(m.level);
  line += ' ';
  line += m.hasText ? m.text : "INVALID MESSAGE (EXCEPTION)";
  line += "\r\n";
  m_file->write(line.data(), int32_t(line.size()));
}

void Log::close() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_closed) return;
  flush(true);
  m_file.reset();
  if (m_reportsFaults) platform::setFaultReportFile(nullptr);
  m_reportsFaults = false;
  m_queue.clear();
  m_queue.shrink_to_fit();
  m_closed = true;
  if (g_log == this) g_processClosed = true;
}

void logMessageV(int kind, int level, const char* format, va_list args) {
  if (g_processClosed) return;
  std::string text = formatBounded(kLogMessageMax, format, args);
  LogMessage m;
  m.kind = kind;
  m.level = level;
  m.hasText = !text.empty();
  m.text = text;
  notify(m);
  if (g_log) {
    g_log->add(kind, level, text.c_str());
  } else if (level <= LOG_ERROR) {
    std::fprintf(stderr, "%s %s\n", Log::levelLabel(level), text.c_str());
  }
}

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
