// A private copy of the sample run-time root for one run of the built game.
#include "tests/support/sample_root_copy.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

SampleRootCopy::SampleRootCopy() {
  const fs::path from = fs::path(testBinaryDir()) / "runtime";
  std::error_code ec;
  if (!fs::is_regular_file(from / "bin" / "game", ec)) {
    m_why = "the sample run-time root is made by the target sample_runtime";
    return;
  }
  // Beside the root, so that the program can be linked rather than copied.
  const fs::path runs = fs::path(testBinaryDir()) / "test-runs";
  fs::create_directories(runs, ec);
  std::string pattern = (runs / "root-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (!mkdtemp(name.data())) {
    m_why = "no folder could be made under " + runs.string();
    return;
  }
  m_folder = name.data();
  const fs::path to = fs::path(m_folder) / "runtime";
  // Every file is copied, as a run may rewrite any of them in place, but
  // the program: it never writes itself, and it is by far the largest.
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from, ec);
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else if (it->path() == from / "bin" / "game") {
      fs::create_directories(target.parent_path(), ec);
      fs::create_hard_link(it->path(), target, ec);
      if (ec) fs::copy_file(it->path(), target, ec);
    } else {
      fs::create_directories(target.parent_path(), ec);
      fs::copy_file(it->path(), target, ec);
    }
    if (ec) break;
  }
  if (ec) {
    m_why = "the run-time root could not be copied: " + ec.message();
    return;
  }
  m_ok = true;
}

SampleRootCopy::~SampleRootCopy() {
  if (m_folder.empty()) return;
  std::error_code ec;
  fs::remove_all(m_folder, ec);
}

std::string cleanGameEnvironment() {
  return "env -u DISPLAY -u WAYLAND_DISPLAY -u LIBGL_ALWAYS_SOFTWARE -u SDL_VIDEODRIVER "
         "-u SDL_AUDIODRIVER -u SDL_DISKAUDIOFILE -u ENGINE_D3D9 -u ENGINE_PLATFORM -u ENGINE_CAPTURE "
         "-u ENGINE_CAPTURE_EVERY ";
}
