// Interface module data in memory: sorted groups and items, lookups by
// name, and the reader of a module's text description.
#include "modules/sf_module_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "core/log.h"

namespace {

// Byte-wise, the order the lookups bisect over.
bool nameLess(const std::string& a, const std::string& b) { return a.compare(b) < 0; }

template <typename T>
typename std::vector<T>::const_iterator lowerBound(const std::vector<T>& list,
                                                   const std::string& name) {
  return std::lower_bound(list.begin(), list.end(), name,
                          [](const T& entry, const std::string& n) { return nameLess(entry.name, n); });
}

bool parseWord(const std::string& text, uint32_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0' || value > 0xFFFFFFFFull) return false;
  out = uint32_t(value);
  return true;
}

}  // namespace

const SFModuleDataItem* SFModuleDataGroup::findItem(const std::string& itemName) const {
  auto it = lowerBound(items, itemName);
  return it != items.end() && it->name == itemName ? &*it : nullptr;
}

void SFModuleDataHeader::sort() {
  auto byName = [](const auto& a, const auto& b) { return nameLess(a.name, b.name); };
  std::sort(groups.begin(), groups.end(), byName);
  for (SFModuleDataGroup& group : groups) std::sort(group.items.begin(), group.items.end(), byName);
}

const SFModuleDataGroup* SFModuleDataHeader::findGroup(const std::string& groupName) const {
  auto it = lowerBound(groups, groupName);
  return it != groups.end() && it->name == groupName ? &*it : nullptr;
}

SFModuleDataGroup* SFModuleDataHeader::findGroup(const std::string& groupName) {
  return const_cast<SFModuleDataGroup*>(
      static_cast<const SFModuleDataHeader*>(this)->findGroup(groupName));
}

void SFModuleDataHeader::addItem(const std::string& groupName, const SFModuleDataItem& item) {
  auto g = std::lower_bound(groups.begin(), groups.end(), groupName,
                            [](const SFModuleDataGroup& entry, const std::string& n) {
                              return nameLess(entry.name, n);
                            });
  if (g == groups.end() || g->name != groupName) {
    g = groups.insert(g, SFModuleDataGroup());
    g->name = groupName;
  }
  auto i = std::lower_bound(g->items.begin(), g->items.end(), item.name,
                            [](const SFModuleDataItem& entry, const std::string& n) {
                              return nameLess(entry.name, n);
                            });
  if (i != g->items.end() && i->name == item.name) *i = item;
  else g->items.insert(i, item);
}

bool readModuleDataText(const std::string& text, const char* moduleName,
                        SFModuleDataHeader& out) {
  out.groups.clear();
  SFModuleDataHeader data;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string group;
    if (!(fields >> group) || group[0] == '#') continue;
    SFModuleDataItem item;
    std::string words[5];
    std::string extra;
    bool ok = bool(fields >> item.name >> item.textureName >> words[0] >> words[1] >> words[2] >>
                   words[3] >> words[4]) &&
              !(fields >> extra);
    for (int w = 0; ok && w < 5; ++w) ok = parseWord(words[w], item.frameWords[w]);
    if (!ok) {
      return logError("Invalid item line %i in module [%s] data: [%s]", number,
                      moduleName ? moduleName : "", line.c_str());
    }
    data.addItem(group, item);
  }
  out = std::move(data);
  return true;
}
