// Xvfb started with -displayfd: it writes the display number it took to the
// pipe once it accepts clients, so no number is guessed and no wait is
// timed. Stopped with SIGTERM and reaped.
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kStartMilliseconds = 20000;

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find(':', at);
    if (end == std::string::npos) end = rest.size();
    const std::string dir = rest.substr(at, end - at);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

void keepEnv(const char* name, bool* had, std::string* old) {
  const char* v = std::getenv(name);
  *had = v != nullptr;
  if (v) *old = v;
}

void restoreEnv(const char* name, bool had, const std::string& old) {
  if (had) {
    setenv(name, old.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

XServer::XServer() {
  if (!onPath("Xvfb")) {
    m_why = "Xvfb is not installed (./setup.sh installs it)";
    return;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    m_why = "no pipe for Xvfb";
    return;
  }
  // Everything the child needs is made before the fork: it only calls
  // what is safe between a fork and an exec in a program with threads.
  const std::string fd = std::to_string(fds[1]);
  const int null = open("/dev/null", O_WRONLY);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    if (null >= 0) close(null);
    m_why = "cannot start Xvfb";
    return;
  }
  if (pid == 0) {
    close(fds[0]);
    // It ends with the test program, however that ends; its chatter stays
    // out of the test's output.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (null >= 0) dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (null >= 0) close(null);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos) {
    if (poll(&p, 1, kStartMilliseconds) <= 0) break;
    char buffer[16];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, size_t(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    m_why = "Xvfb did not start";
    return;
  }
  m_pid = pid;
  m_display = ":" + number;
  keepEnv("DISPLAY", &m_hadDisplay, &m_oldDisplay);
  keepEnv("LIBGL_ALWAYS_SOFTWARE", &m_hadSoftware, &m_oldSoftware);
  setenv("DISPLAY", m_display.c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

XServer::~XServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
  restoreEnv("DISPLAY", m_hadDisplay, m_oldDisplay);
  restoreEnv("LIBGL_ALWAYS_SOFTWARE", m_hadSoftware, m_oldSoftware);
}

int XServer::run(const std::string& command, std::string* out) const {
  if (out) out->clear();
  const std::string line = "DISPLAY='" + m_display + "' " + command;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (out) out->append(buffer, n);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XServer& processXServer() {
  // Never destroyed: it ends with the program (the child's death signal).
  static XServer* server = new XServer();
  return *server;
}
