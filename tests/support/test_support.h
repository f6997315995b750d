// Helpers shared by the tests: a log capture and a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "core/log.h"
#include "core/memory_stream.h"

// Collects every log message while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogMessage>& messages() const { return m_messages; }
  // True when some message's text equals `text` (or contains it, for `contains`).
  bool has(const std::string& text) const;
  bool contains(const std::string& part) const;
  int count(const std::string& text) const;
  // The texts in order.
  std::vector<std::string> texts() const;
  void clear() { m_messages.clear(); }

 private:
  int m_id;
  std::vector<LogMessage> m_messages;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The host path ("/tmp/...") and the engine path ("\tmp\...").
  const std::string& host() const { return m_host; }
  std::string engine() const;
  std::string hostPath(const std::string& relative) const { return m_host + "/" + relative; }
  std::string enginePath(const std::string& relative) const;
  void writeFile(const std::string& relative, const std::string& content) const;
  std::string readFile(const std::string& relative) const;

 private:
  std::string m_host;
};

// What a whole run of the application needs around it in a test: its own
// per-user folder, an empty window message queue, the fake clock, and a
// program folder (the test program's name placed in `program`'s "bin", as
// an empty file) whose game package holds the shader package a shader
// device starts with.
class RunSurroundings {
 public:
  explicit RunSurroundings(double clockStart = 5.0);
  ~RunSurroundings();
  RunSurroundings(const RunSurroundings&) = delete;
  RunSurroundings& operator=(const RunSurroundings&) = delete;

  TempDir home;
  TempDir program;
};

// The source tree and the build folder of this build (host paths).
const char* testSourceDir();
const char* testBinaryDir();

// Writes a saved list header of `count` entries and a first name whose u16
// length is `nameLength`, followed by that many bytes; rewinds the stream.
void writeNamedList(MemoryStream& stream, uint32_t count, uint16_t nameLength);

// Reads a whole host file ("" when missing).
std::string readHostFile(const std::string& path);

// A text as one word of a shell command (in single quotes, each quote of
// the text closed, escaped and opened again).
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A shell command's standard output and exit code (-1 when it did not exit
// by itself).
struct ShellRun {
  int code = -1;
  std::string output;
};
ShellRun runShell(const std::string& command);

// Standard error, while this lives, goes to a file of its own; `text()`
// reads what was written so far.
class StandardErrorCapture {
 public:
  StandardErrorCapture();
  ~StandardErrorCapture();
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  std::string text() const;

 private:
  TempDir m_dir;
  int m_saved;
};
