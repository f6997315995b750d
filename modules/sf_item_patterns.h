// Wildcard patterns over the names of module items, groups and layers: '*'
// any run, '?' one character, the other regular-expression characters
// literal. Each operation keeps one result list, emptied by its next call
// unless that call appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZelkSFLayer;
struct SFModuleDataGroup;

// The regular expression of a pattern. With a limit, a piece that would
// make the expression longer is left out whole (an escape is never cut).
std::string translateItemPattern(std::string_view pattern, size_t limit = std::string::npos);

// A compiled pattern: matches whole names, case-sensitive. A malformed
// expression (a pattern ending in a lone backslash) is logged once and
// matches nothing.
class SFItemPattern {
 public:
  explicit SFItemPattern(std::string_view pattern, size_t limit = std::string::npos);
  ~SFItemPattern();
  SFItemPattern(const SFItemPattern&) = delete;
  SFItemPattern& operator=(const SFItemPattern&) = delete;

  bool valid() const { return m_regex != nullptr; }
  bool matches(const std::string& name) const;

 private:
  struct Regex;
  Regex* m_regex = nullptr;
};

// The child groups of `group` along a dotted path of patterns; with an
// index (0-based, -1 none) the child group at that position of each group
// the path reaches.
const std::vector<SFModuleDataGroup*>& wildcardMatch(SFModuleDataGroup* group, const char* path,
                                                     int32_t index, bool append);
// The same walk ending at layers (in index-array order): the layers whose
// ids match the last component, or with an index the layer at that
// position of the index array. `suffixes` (when given) gets each selected
// layer's id after the last component's text (one trailing '*' dropped).
const std::vector<ZelkSFLayer*>& wildcardMatchLayers(SFModuleDataGroup* group, const char* path,
                                                     int32_t index,
                                                     std::vector<std::string>* suffixes,
                                                     bool append);
