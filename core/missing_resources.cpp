#include "core/missing_resources.h"

#include <mutex>
#include <set>

namespace {

// Past this many names no more are kept (a run that misses everything keeps
// its memory); the count then says "at least".
constexpr size_t kMostNamesKept = 4096;

struct Missing {
  std::mutex lock;
  std::set<std::string> names;
  bool more = false;  // names past kMostNamesKept were dropped
  std::string first;
};

Missing& missing() {
  static Missing m;
  return m;
}

}  // namespace

void noteMissingResource(const std::string& file) {
  Missing& m = missing();
  std::lock_guard<std::mutex> g(m.lock);
  if (m.first.empty()) m.first = file;
  if (m.names.count(file)) return;
  if (m.names.size() < kMostNamesKept) {
    m.names.insert(file);
  } else {
    m.more = true;
  }
}

MissingResources missingResources() {
  Missing& m = missing();
  std::lock_guard<std::mutex> g(m.lock);
  MissingResources out;
  out.count = m.names.size();
  out.atLeast = m.more;
  out.first = m.first;
  return out;
}

void clearMissingResources() {
  Missing& m = missing();
  std::lock_guard<std::mutex> g(m.lock);
  m.names.clear();
  m.more = false;
  m.first.clear();
}
