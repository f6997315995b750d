// A private copy of the sample run-time root that the build makes
// (runtime/ in the build folder) for one run of the built game: a run
// writes into its root (the rain map it traces) and the tests that run the
// game at the same time must not meet each other's files there.
#pragma once

#include <string>

class SampleRootCopy {
 public:
  // Copies the root into a fresh folder under the build folder's
  // "test-runs"; `ok()` says whether it worked.
  SampleRootCopy();
  ~SampleRootCopy();
  SampleRootCopy(const SampleRootCopy&) = delete;
  SampleRootCopy& operator=(const SampleRootCopy&) = delete;

  bool ok() const { return m_ok; }
  // What kept the copy from being made ("" when it was).
  const std::string& why() const { return m_why; }
  // The copied root (its "data.txt" and "bin/"), and the program in it.
  std::string root() const { return m_folder + "/runtime"; }
  std::string game() const { return root() + "/bin/game"; }
  std::string hostPath(const std::string& relative) const { return root() + "/" + relative; }

 private:
  std::string m_folder;
  bool m_ok = false;
  std::string m_why;
};

// The environment of a run of the built game that no earlier test of the
// process can change: the command's prefix that removes the variables
// tests set for themselves (the X display, the backends and drivers they
// force), before the ones the run sets.
std::string cleanGameEnvironment();
