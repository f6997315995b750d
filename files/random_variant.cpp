// Random variant lookup: one file among those whose names begin with a
// prefix, never the same one twice in a row for a group and prefix.
#include <algorithm>

#include "files/file_database.h"
#include "files/loose_store.h"
#include "files/package_store.h"
#include "files/resource_store.h"

namespace {

// Name comparisons look at no more than a name field's worth of characters.
constexpr size_t kCompared = 64;

bool beginsWith(const std::string& name, const std::string& prefix) {
  size_t n = std::min(prefix.size(), kCompared);
  return name.compare(0, n, prefix, 0, n) == 0 && name.size() >= n;
}

// The candidates of one group: the positions of the entries that begin with
// `prefix`, none at all when an entry is named exactly `prefix`.
std::vector<size_t> candidates(const ResourceGroup& group, const std::string& prefix) {
  std::vector<size_t> out;
  auto at = std::lower_bound(
      group.entries.begin(), group.entries.end(), prefix,
      [](const ResourceEntry& e, const std::string& p) { return e.name < p; });
  if (at != group.entries.end() && at->name == prefix) return out;
  for (; at != group.entries.end() && beginsWith(at->name, prefix); ++at) {
    out.push_back(size_t(at - group.entries.begin()));
  }
  return out;
}

// Picks one candidate: the first on the first lookup of a prefix, then a
// random one that differs from the last pick.
size_t pick(ResourceGroup& group, const std::string& prefix, size_t count, uint32_t (*random)()) {
  size_t choice = random() % count;
  std::string key = prefix.substr(0, 127);
  auto at = std::lower_bound(group.lastPicks.begin(), group.lastPicks.end(), key,
                             [](const LastPick& p, const std::string& k) { return p.prefix < k; });
  if (at == group.lastPicks.end() || at->prefix != key) {
    group.lastPicks.insert(at, LastPick{key, 0});
    return 0;
  }
  if (choice == at->pick) choice = (choice + 1) % count;
  at->pick = uint32_t(choice);
  return choice;
}

}  // namespace

uint32_t FilePackageData::findByMask(const char* extension, const char* prefix, const char* group,
                                     uint32_t (*random)()) {
  if (!extension || !prefix || !*prefix) return 0;
  std::string wanted = prefix;
  if (group && *group) {
    int g = groupIndexOf(extension, group);
    if (g < 0) return 0;
    std::vector<size_t> found = candidates(m_groups[size_t(g)], wanted);
    if (found.empty()) return 0;
    return makeId(size_t(g), found[pick(m_groups[size_t(g)], wanted, found.size(), random)]);
  }
  std::vector<uint32_t> contributed;
  for (size_t g = 0; g < m_groups.size(); ++g) {
    if (m_groups[g].extension != extension) continue;
    std::vector<size_t> found = candidates(m_groups[g], wanted);
    if (found.empty()) continue;
    contributed.push_back(makeId(g, found[pick(m_groups[g], wanted, found.size(), random)]));
  }
  if (contributed.empty()) return 0;
  return contributed[random() % contributed.size()];
}

uint32_t FileDatabase::findByMask(const char* extension, const char* prefix, const char* group) {
  uint32_t id = m_loose->findByMask(extension, prefix, group, &FileDatabase::random);
  return id ? id : m_packed->findByMask(extension, prefix, group, &FileDatabase::random);
}
