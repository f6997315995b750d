// An X server of a test's own: Xvfb on a display number it picks itself
// (-displayfd), with DISPLAY pointing at it while the object lives and
// OpenGL drawn by Mesa's software rasteriser. Tests that need a display
// make one (a suite usually shares it) and skip with the server's reason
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

// Skips the current test unless `server` runs.
#define SKIP_WITHOUT_X_SERVER(server)                          \
  do {                                                         \
    if (!(server).running()) GTEST_SKIP() << (server).why();   \
  } while (0)
