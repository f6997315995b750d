#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/shader_runtime.h"

LogCapture::LogCapture() {
  m_id = addLogListener([this](const LogMessage& m) { m_messages.push_back(m); });
}

LogCapture::~LogCapture() { removeLogListener(m_id); }

bool LogCapture::has(const std::string& text) const { return count(text) > 0; }

bool LogCapture::contains(const std::string& part) const {
  for (const auto& m : m_messages) {
    if (m.text.find(part) != std::string::npos) return true;
  }
  return false;
}

int LogCapture::count(const std::string& text) const {
  int n = 0;
  for (const auto& m : m_messages) n += m.text == text;
  return n;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (const auto& m : m_messages) out.push_back(m.text);
  return out;
}

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/engine-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back(0);
  char* made = mkdtemp(buf.data());
  m_host = made ? made : base;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_host, ec);
}

std::string TempDir::engine() const { return platform::toEnginePath(m_host); }

std::string TempDir::enginePath(const std::string& relative) const {
  return platform::toEnginePath(hostPath(relative));
}

void TempDir::writeFile(const std::string& relative, const std::string& content) const {
  std::filesystem::path p = hostPath(relative);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::string TempDir::readFile(const std::string& relative) const {
  return readHostFile(hostPath(relative));
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ShellRun runShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

StandardErrorCapture::StandardErrorCapture() : m_saved(::dup(2)) {
  std::fflush(stderr);
  const int file = ::open(m_dir.hostPath("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 2);
  ::close(file);
}

StandardErrorCapture::~StandardErrorCapture() {
  std::fflush(stderr);
  ::dup2(m_saved, 2);
  ::close(m_saved);
}

std::string StandardErrorCapture::text() const {
  std::fflush(stderr);
  return m_dir.readFile("stderr.txt");
}

const char* testSourceDir() { return ENGINE_TEST_SOURCE_DIR; }
const char* testBinaryDir() { return ENGINE_TEST_BINARY_DIR; }

RunSurroundings::RunSurroundings(double clockStart) {
  setenv("XDG_DATA_HOME", home.hostPath("data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.host().c_str(), 1);
  platform::test::installFakeClock(clockStart);
  platform::test::clearMessageQueue();
  program.writeFile("bin/game.dat", shaderGamePackage());
  std::string name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // The program's own file is there too: its time is the build stamp's.
  program.writeFile("bin/" + name, "");
  platform::test::setModuleFileName(program.enginePath("bin/" + name));
}

RunSurroundings::~RunSurroundings() {
  platform::test::setModuleFileName("");
  platform::test::removeFakeClock();
}

void writeNamedList(MemoryStream& stream, uint32_t count, uint16_t nameLength) {
  stream.writeValue(count);
  stream.writeValue(nameLength);
  stream.write(std::string(nameLength, 'n').data(), nameLength);
  stream.seekTo(0);
}
