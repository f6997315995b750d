#include "core/missing_resources.h"

#include <mutex>
#include <set>

namespace {

// Past this many names no more are kept (a run that misses everything keeps
// its memory); the count then says "at least".
constexpr size_t kMostNamesKept = 4096;

// Names counted once each, up to the bound, the first one kept.
struct NameTally {
  std::set<std::string> names;
  bool more = false;  // names past kMostNamesKept were dropped
  std::string first;

  // True when the name is new.
  bool add(const std::string& name) {
    if (first.empty()) first = name;
    if (names.count(name)) return false;
    if (names.size() < kMostNamesKept) {
      names.insert(name);
    } else {
      more = true;
    }
    return true;
  }
  void erase(const std::string& name) {
    names.erase(name);
    if (first == name) first = names.empty() ? std::string() : *names.begin();
  }
  MissingResources summary() const { return MissingResources{names.size(), more, first}; }
};

struct Tallies {
  std::mutex lock;
  NameTally missing;
  NameTally damagedFiles;
  std::set<std::string> damagedNames;  // both names of each damaged resource
};

Tallies& tallies() {
  static Tallies t;
  return t;
}

}  // namespace

void noteMissingResource(const std::string& file) {
  Tallies& t = tallies();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.damagedNames.count(file)) return;
  t.missing.add(file);
}

bool noteDamagedResource(const std::string& resource, const std::string& file) {
  Tallies& t = tallies();
  std::lock_guard<std::mutex> g(t.lock);
  // A refusal told earlier as "not found" was the damage.
  t.missing.erase(resource);
  t.missing.erase(file);
  t.damagedNames.insert(resource);
  t.damagedNames.insert(file);
  return t.damagedFiles.add(file);
}

bool isDamagedResource(const std::string& resource) {
  Tallies& t = tallies();
  std::lock_guard<std::mutex> g(t.lock);
  return t.damagedNames.count(resource) != 0;
}

MissingResources missingResources() {
  Tallies& t = tallies();
  std::lock_guard<std::mutex> g(t.lock);
  return t.missing.summary();
}

MissingResources damagedResources() {
  Tallies& t = tallies();
  std::lock_guard<std::mutex> g(t.lock);
  return t.damagedFiles.summary();
}

void clearMissingResources() {
  Tallies& t = tallies();
  std::lock_guard<std::mutex> g(t.lock);
  t.missing = NameTally();
  t.damagedFiles = NameTally();
  t.damagedNames.clear();
}
