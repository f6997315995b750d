// The log: the program's one report channel. Every subsystem writes through
// the entry points below; the usual failure report is `return logError(...)`.
// Messages queue in memory until the log is enabled during start-up; from
// then on every line goes into a write buffer of the one file per run (path
// slot PATH_LOG_FILE). The buffer reaches the file at the end of every frame
// (the main loop flushes), with every Error or SysError line, when it is full,
// when the log is closed, and from the fault handler before its report. A
// file that cannot be written is said once on standard error, and the run's
// lines follow it there.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"

#define LOG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

enum LogLevel { LOG_SYSERROR = 0, LOG_ERROR = 1, LOG_WARNING = 2, LOG_INFO = 3 };

enum LogKind {
  LOG_KIND_GENERAL = 0,
  LOG_KIND_SYSTEM = 1,
  LOG_KIND_RESOURCES = 2,
  LOG_KIND_ERRORS = 3,
  LOG_KIND_SCRIPT = 4,
  LOG_KIND_QUEST = 5,
  LOG_KIND_DIALOG = 6,
  LOG_KIND_SCRIPT_HOST = 8,
};

// A message text holds at most this many characters; longer texts are cut.
constexpr size_t kLogMessageMax = 8095;

struct LogMessage {
  int kind = 0;
  int level = LOG_INFO;
  bool hasText = false;  // an empty text is stored as none
  std::string text;
  platform::SYSTEMTIME time;
  double clock = 0.0;  // the real-time clock of the frame when added
};

class DataStream;

class Log {
 public:
  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void add(int kind, int level, const char* text);
  // The same with the text's length known (no terminator needed).
  void add(int kind, int level, const char* text, size_t length);
  // Writes the queued messages and the buffered lines to the file.
  void flush(bool force);
  // From now on queued and new messages reach the file.
  void enable();
  bool isEnabled() const;
  void close();
  bool isClosed() const;

  // The file the log writes to, once opened (empty before or on failure).
  std::string outputPath() const;
  // Messages waiting to be written (the ones added before the log was
  // enabled); written ones are freed.
  size_t pendingCount() const;

  static const char* levelLabel(int level);

  // For the fault handler: writes the complete lines waiting in the buffer
  // of the log whose file takes the fault report, without locking or
  // allocating (async-signal-safe). A line that another thread is adding at
  // that moment is left out; lines that another thread is writing out at
  // that moment may appear twice.
  static void writeBufferedForFault();

  // Bytes of the write buffer; a longer line goes out in pieces.
  static constexpr size_t kBufferSize = 64 * 1024;

 private:
  void flushLocked();
  void writeQueued();
  void appendLine(const platform::SYSTEMTIME& time, int level, const char* text, size_t length);
  void append(const char* bytes, size_t n);
  void writeBuffer();
  bool openOutput();
  // Says once on standard error that the log's file cannot be written (and
  // whether the saved games can), and sends the run's lines there instead.
  void reportUnwritable(const std::string& path, const std::string& reason);

  mutable std::recursive_mutex m_lock;
  bool m_enabled = false;
  bool m_closed = false;
  bool m_outputFailed = false;
  bool m_standardError = false;  // the lines go to standard error: no file
  bool m_reportsFaults = false;  // the fault report goes to this log's file
  std::unique_ptr<DataStream> m_file;
  std::string m_outputPath;
  std::vector<LogMessage> m_queue;  // messages added before the log was enabled
  std::unique_ptr<char[]> m_buffer;  // lines not yet in the file
  size_t m_used = 0;
  // The length of the complete lines in the buffer, for the fault handler.
  std::atomic<size_t> m_complete{0};
};

// The application's log; null before the application builds it. Messages
// logged without a log reach the listeners and, for errors, standard error.
extern Log* g_log;

// Observers of every message as it is added (tests, the console).
using LogListener = std::function<void(const LogMessage&)>;
int addLogListener(LogListener listener);
void removeLogListener(int id);

void logInfo(const char* format, ...) LOG_PRINTF(1, 2);
void logWarning(const char* format, ...) LOG_PRINTF(1, 2);
void logSystem(const char* format, ...) LOG_PRINTF(1, 2);
bool logSystemError(const char* format, ...) LOG_PRINTF(1, 2);
void logResource(const char* format, ...) LOG_PRINTF(1, 2);
bool logResourceError(const char* format, ...) LOG_PRINTF(1, 2);
bool logError(const char* format, ...) LOG_PRINTF(1, 2);
bool logScript(const char* format, ...) LOG_PRINTF(1, 2);
bool logScriptError(const char* format, ...) LOG_PRINTF(1, 2);
bool logQuest(const char* format, ...) LOG_PRINTF(1, 2);
bool logQuestError(const char* format, ...) LOG_PRINTF(1, 2);
bool logDialog(const char* format, ...) LOG_PRINTF(1, 2);
bool logDialogError(const char* format, ...) LOG_PRINTF(1, 2);
bool logScriptHost(const char* format, ...) LOG_PRINTF(1, 2);
// The common body of the entry points, for callers with a va_list.
void logMessageV(int kind, int level, const char* format, va_list args);
