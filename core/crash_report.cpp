#include "core/crash_report.h"

#include <atomic>
#include <cstring>

#include "core/folders.h"
#include "core/log.h"
#include "core/path_table.h"
#include "platform/fault_guard.h"
#include "platform/files.h"

namespace {

std::atomic<bool> g_reported{false};

const char kDashes[] =
    "----------------------------------------------------------------------------------";
static_assert(sizeof kDashes == 83, "the report's rule is 82 dashes");

// Texts the fault report needs, taken ahead of any fault.
char g_executable[PathTable::kMaxLength + 1] = "";
char g_buildTime[64] = "Invalid window time value";

void copyText(char* out, size_t capacity, const std::string& text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Writes the name of an exception code into `out` (at least 20 bytes)
// without allocating, for the signal handler.
const char* exceptionNameSafe(uint32_t code, char* out) {
  using namespace platform;
  switch (code) {
    case EXCEPTION_BREAKPOINT: return "Breakpoint";
    case EXCEPTION_ACCESS_VIOLATION: return "Access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "Illegal instruction";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "Flt divide by zero";
    case EXCEPTION_FLT_INEXACT_RESULT: return "Inexact result";
    case EXCEPTION_FLT_INVALID_OPERATION: return "Invalid Operation";
    case EXCEPTION_FLT_OVERFLOW: return "Overflow";
    case EXCEPTION_FLT_STACK_CHECK: return "Stack Check";
    case EXCEPTION_FLT_UNDERFLOW: return "floating point";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Int divide by zero";
    case EXCEPTION_STACK_OVERFLOW: return "Stack overflow";
    default: break;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::memcpy(out, "Exception[", 10);
  for (int i = 0; i < 8; ++i) out[10 + i] = kHex[(code >> (28 - 4 * i)) & 0xF];
  out[18] = ']';
  out[19] = 0;
  return out;
}

// One log line built in a fixed buffer with hand-made number formatting:
// everything here is async-signal-safe.
class SafeLine {
 public:
  explicit SafeLine(int level) {
    platform::SYSTEMTIME t;
    platform::faultLocalTime(&t);
    number(t.wYear, 4).text("-").number(t.wMonth, 2).text("-").number(t.wDay, 2).text(" ");
    number(t.wHour, 2).text("-").number(t.wMinute, 2).text("-").number(t.wSecond, 2).text(" ");
    text(Log::levelLabel(level)).text(" ");
  }
  SafeLine& text(const char* s) {
    while (s && *s && m_length < sizeof m_buffer) m_buffer[m_length++] = *s++;
    return *this;
  }
  SafeLine& number(unsigned value, int width) {
    char digits[12];
    int n = 0;
    do {
      digits[n++] = char('0' + value % 10);
      value /= 10;
    } while (value && n < 10);
    while (n < width && n < 10) digits[n++] = '0';
    while (n > 0 && m_length < sizeof m_buffer) m_buffer[m_length++] = digits[--n];
    return *this;
  }
  SafeLine& hex(uint64_t value, int width, bool upper = true) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    int n = 0;
    do {
      digits[n++] = set[value & 0xF];
      value >>= 4;
    } while (value && n < 16);
    while (n < width && n < 16) digits[n++] = '0';
    while (n > 0 && m_length < sizeof m_buffer) m_buffer[m_length++] = digits[--n];
    return *this;
  }
  void write() {
    text("\r\n");
    platform::writeFaultReportSafe(m_buffer, m_length);
  }

 private:
  char m_buffer[1600];
  size_t m_length = 0;
};

void registerLine(const char* name, uint64_t value) {
  SafeLine(LOG_INFO).text(name).text(": ").hex(value, 16).write();
}

void dumpRegisters(const platform::FaultRegisters& r) {
  registerLine("rdi", r.rdi);
  registerLine("rsi", r.rsi);
  registerLine("rbx", r.rbx);
  registerLine("rdx", r.rdx);
  registerLine("rcx", r.rcx);
  registerLine("rax", r.rax);
  registerLine("rbp", r.rbp);
  registerLine("rsp", r.rsp);
  registerLine("rflags", r.rflags);
  SafeLine(LOG_INFO).text("[esp]:").write();
  for (uint64_t i = 0; i < 16; ++i) {
    uint64_t address = r.rsp + i * 8;
    uint64_t word = 0;
    SafeLine line(LOG_INFO);
    line.text("\t").hex(address, 16).text(":\t");
    if (platform::readWordSafe(address, &word)) {
      line.hex(word, 16);
    } else {
      line.text("????????????????");
    }
    line.write();
  }
}

}  // namespace

std::string exceptionName(uint32_t code) {
  char buffer[20];
  return exceptionNameSafe(code, buffer);
}

std::string buildTimeText() {
  const uint64_t stamp = g_paths ? fileTimeOf(g_paths->get(PATH_EXE_PATH)) : 0;
  const std::string text = stamp != 0 ? fileTimeCtimeText(stamp) : std::string();
  return text.empty() ? "Invalid window time value" : text + "\n";
}

void prepareCrashReport() {
  copyText(g_executable, sizeof g_executable,
           g_paths ? g_paths->get(PATH_EXE_PATH) : std::string());
  copyText(g_buildTime, sizeof g_buildTime, buildTimeText());
}

void installCrashHandlers() {
  prepareCrashReport();
  platform::installFaultHandlers(writeFaultReport);
}

bool crashReportWritten() { return g_reported.load(); }

void test::resetCrashReport() { g_reported.store(false); }

bool writeCrashReport(const char* stage, const char* exceptionText) {
  if (g_reported.exchange(true)) return false;
  logInfo("\n\n\n%s", kDashes);
  logSystemError("%s", stage ? stage : "");
  logSystemError("Executable: [%s]", g_paths ? g_paths->c_str(PATH_EXE_PATH) : "");
  logSystemError("Build from: [%s]", buildTimeText().c_str());
  // A C++ exception has no faulting instruction to name.
  logSystemError("Fatal exception: [%s] at %x", exceptionText ? exceptionText : "", 0u);
  if (g_log) g_log->flush(true);
  return true;
}

void writeFaultReport(const platform::FaultInfo& info) {
  // The lines the log still holds go first, report or not: the process ends
  // after this.
  Log::writeBufferedForFault();
  if (g_reported.exchange(true)) return;
  const char* stage = platform::faultStage();
  // An empty text is written the way the log writes one.
  if (!stage || !*stage) stage = "INVALID MESSAGE (EXCEPTION)";
  SafeLine(LOG_INFO).text("\n\n\n").text(kDashes).write();
  SafeLine(LOG_SYSERROR).text(stage).write();
  SafeLine(LOG_SYSERROR).text("Executable: [").text(g_executable).text("]").write();
  SafeLine(LOG_SYSERROR).text("Build from: [").text(g_buildTime).text("]").write();
  char name[20];
  uint64_t at = info.hasRegisters ? info.registers.rip
                                  : uint64_t(reinterpret_cast<uintptr_t>(info.address));
  SafeLine(LOG_SYSERROR)
      .text("Fatal exception: [")
      .text(exceptionNameSafe(info.exceptionCode, name))
      .text("] at ")
      .hex(at, 1, false)
      .write();
  if (info.hasRegisters) dumpRegisters(info.registers);
}
