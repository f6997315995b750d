// An X server of a test's own: Xvfb on a display number it picks itself
// (-displayfd), with DISPLAY pointing at it while the object lives and
// OpenGL drawn by Mesa's software rasteriser. Tests that need a display
// take the program's one server (processXServer) and skip with its reason
// when it could not start, so a machine without Xvfb skips them cleanly.
#pragma once

#include <string>

class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool running() const { return m_pid > 0; }
  // ":N" while running.
  const std::string& display() const { return m_display; }
  // Why the server is not running.
  const std::string& why() const { return m_why; }

  // Runs a shell command against this server (DISPLAY set); its exit code,
  // its standard output in `out`.
  int run(const std::string& command, std::string* out = nullptr) const;

 private:
  int m_pid = -1;
  std::string m_display;
  std::string m_why;
  // The environment as it was, put back at the end.
  bool m_hadDisplay = false;
  std::string m_oldDisplay;
  bool m_hadSoftware = false;
  std::string m_oldSoftware;
};

// The test program's one server, started at the first call and kept (with
// DISPLAY pointing at it) until the program ends: once SDL's video or the
// OpenGL context of the process has connected to a server, it stays
// connected, so a server stopped under it would end the program at its next
// call.
XServer& processXServer();

// Skips the current test unless `server` runs.
#define SKIP_WITHOUT_X_SERVER(server)                          \
  do {                                                         \
    if (!(server).running()) GTEST_SKIP() << (server).why();   \
  } while (0)
