// Item name patterns translated to dynamic regular expressions, and the
// selections of items, groups and layers that use them.
#include "modules/sf_item_patterns.h"

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cstring>

#include "core/log.h"
#include "modules/sf_module_data_group.h"
#include "modules/sf_module_script.h"
#include "modules/zelk_sf_layer.h"
#include "platform/text.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Expressions built from one path component keep at most this many
// characters.
constexpr size_t kSipComponentExpression = 127;
constexpr size_t kSipComponentMax = 127;

// Built on first use.
const std::string& sipSpecial() {
  // '*' and '?' are translated before this list is consulted, and the backslash is absent because
  // it has its own branch.
  static const std::string special = ".|*?+(){}[]^$";
  return special;
}

// The three lists are shared by all modules and hold pointers they do not own. A returned
// reference shows the new contents after the next call of the same operation, so results to be
// kept must be copied.
std::vector<StillFrameScriptDataItem*>& sipItemList() {
  static std::vector<StillFrameScriptDataItem*> list;
  return list;
}
std::vector<SFModuleDataGroup*>& sipGroupList() {
  static std::vector<SFModuleDataGroup*> list;
  return list;
}
std::vector<ZelkSFLayer*>& sipLayerList() {
  static std::vector<ZelkSFLayer*> list;
  return list;
}

// The first component of `path` (at most 127 characters) and what follows
// its '.'.
void sipSplit(const char* path, std::string& first, const char*& rest) {
  // "a.b.c" gives "a" and rest "b.c"; without a dot, rest points at the terminating zero, which
  // the walks read as the end of the path. Characters beyond 127 are dropped, but rest still
  // starts after the dot.
  const char* dot = std::strchr(path, '.');
  const size_t n = dot ? size_t(dot - path) : std::strlen(path);
  first.assign(path, n < kSipComponentMax ? n : kSipComponentMax);
  rest = dot ? dot + 1 : path + n;
}

// Descends one path component per call. With index -1, "a.b*" collects the children matching "b*"
// under each child matching "a"; with index 2 both components are walked and the third child of
// each group reached is taken.
void sipWalkGroups(SFModuleDataGroup* group, const char* path, int32_t index,
                   std::vector<SFModuleDataGroup*>& out) {
  if (!group) return;
  if (!*path) {
    if (index >= 0 && size_t(index) < group->children.size()) {
      out.push_back(group->children[size_t(index)].get());
    }
    return;
  }
  std::string first;
  const char* rest = nullptr;
  sipSplit(path, first, rest);
  if (first.empty()) return;
  const SFItemPattern pattern(first, kSipComponentExpression);
  const bool last = index == -1 && !*rest;
  for (const auto& child : group->children) {
    if (!pattern.matches(child->name)) continue;
    if (last) {
      out.push_back(child.get());
    } else {
      sipWalkGroups(child.get(), rest, index, out);
    }
  }
}

void sipWalkLayers(SFModuleDataGroup* group, const char* path, int32_t index,
                   std::vector<std::string>* suffixes, std::vector<ZelkSFLayer*>& out) {
  if (!group) return;
  auto layerAt = [group](int32_t position) -> ZelkSFLayer* {
    // A position goes through the index array to a layer: with {2, 0}, position 0 is layers[2].
    // Either number out of range gives null.
    if (position < 0 || size_t(position) >= group->indexArray.size()) return nullptr;
    const int32_t number = group->indexArray[size_t(position)];
    if (number < 0 || size_t(number) >= group->layers.size()) return nullptr;
    return group->layers[size_t(number)].get();
  };
  if (!*path) {
    if (ZelkSFLayer* layer = layerAt(index)) out.push_back(layer);
    return;
  }
  std::string first;
  const char* rest = nullptr;
  sipSplit(path, first, rest);
  if (first.empty()) return;
  const SFItemPattern pattern(first, kSipComponentExpression);
  // The last component names layers only when no index is given; with an index it names child
  // groups, and the layer is picked one call deeper.
  if (index == -1 && !*rest) {
    // The suffix starts at the length of the pattern text, whatever the wildcards matched: "btn_*"
    // on "btn_ok" gives "ok", but "*_on" on "lamp_on" gives "_on".
    size_t keep = first.size();
    if (keep > 0 && first[keep - 1] == '*') --keep;
    for (size_t k = 0; k < group->indexArray.size(); ++k) {
      ZelkSFLayer* layer = layerAt(int32_t(k));
      if (!layer || !pattern.matches(layer->id)) continue;
      out.push_back(layer);
      if (!suffixes) continue;
      std::string suffix = keep < layer->id.size() ? layer->id.substr(keep) : std::string();
      if (suffix.size() > kSipComponentMax) suffix.resize(kSipComponentMax);
      suffixes->push_back(std::move(suffix));
    }
    return;
  }
  for (const auto& child : group->children) {
    if (pattern.matches(child->name)) sipWalkLayers(child.get(), rest, index, suffixes, out);
  }
}

}  // namespace

// "a**b?.c" becomes "a.*b.\.c": the run of stars shrinks to one, and the dot is escaped to stand
// for itself.
std::string translateItemPattern(std::string_view pattern, size_t limit) {
  const std::string& special = sipSpecial();
  std::string out;
  out.reserve(pattern.size() + 8);
  bool afterStar = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const bool star = c == '*';
    // A run of stars is one star: the same names, without the run's
    // backtracking.
    if (star && afterStar) continue;
    afterStar = star;
    char piece[2] = {c, 0};
    size_t length = 1;
    if (star) {
      piece[0] = '.', piece[1] = '*', length = 2;
    } else if (c == '?') {
      piece[0] = '.';
    } else if (special.find(c) != std::string::npos) {
      piece[0] = '\\', piece[1] = c, length = 2;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      // The pattern's own escape goes in with the character it escapes.
      piece[1] = pattern[i + 1], length = 2;
      // Steps over the escaped character, so "\*" stays a literal star and is not translated
      // again.
      ++i;
    }
    // Stops at the first piece that does not fit and drops the rest: 70 '+' under a limit of 127
    // end after 63 pieces, at 126 characters.
    if (limit != std::string::npos && out.size() + length > limit) break;
    out.append(piece, length);
  }
  return out;
}

struct SFItemPattern::Regex {
  boost::xpressive::sregex expression;
};

SFItemPattern::SFItemPattern(std::string_view pattern, size_t limit) {
  const std::string expression = translateItemPattern(pattern, limit);
  try {
    m_regex = new Regex{boost::xpressive::sregex::compile(expression)};
  } catch (const std::exception& error) {
    // regex_error for a malformed expression.
    const std::string text(pattern);
    logError("Invalid sf name pattern [%s]: %s", text.c_str(), error.what());
    m_regex = nullptr;
  }
}

// Must stay below the definition of Regex, because delete needs the complete type to run its
// destructor.
SFItemPattern::~SFItemPattern() { delete m_regex; }

bool SFItemPattern::matches(const std::string& name) const {
  if (!m_regex) return false;
  try {
    return boost::xpressive::regex_match(name, m_regex->expression);
  } catch (const std::exception& error) {
    logError("Can't match sf name [%s]: %s", name.c_str(), error.what());
    return false;
  }
}

const std::vector<StillFrameScriptDataItem*>& SFModuleScript::findByPattern(
    const std::vector<std::string>& names, const char* prefix, const char* suffix) const {
  std::vector<StillFrameScriptDataItem*>& list = sipItemList();
  list.clear();
  for (const std::string& name : names) {
    std::string text = codeName() + ":";
    if (prefix) text += prefix;
    text += name;
    if (suffix) text += suffix;
    // Matching is case-sensitive and only the pattern is lower-cased, so items are found only if
    // their names are already in lower case.
    const SFItemPattern pattern(platform::lowerAnsi(std::move(text)));
    const size_t before = list.size();
    for (StillFrameScriptDataItem* item : m_items) {
      if (item && pattern.matches(item->name)) list.push_back(item);
    }
    // A name without a match leaves a null, which callers must expect: one name matching two items
    // and one matching none give two items and a null.
    if (list.size() == before) list.push_back(nullptr);
  }
  return list;
}

const std::vector<SFModuleDataGroup*>& wildcardMatch(SFModuleDataGroup* group, const char* path,
                                                     int32_t index, bool append) {
  std::vector<SFModuleDataGroup*>& list = sipGroupList();
  if (!append) list.clear();
  sipWalkGroups(group, path ? path : "", index, list);
  return list;
}

const std::vector<ZelkSFLayer*>& wildcardMatchLayers(SFModuleDataGroup* group, const char* path,
                                                     int32_t index,
                                                     std::vector<std::string>* suffixes,
                                                     bool append) {
  std::vector<ZelkSFLayer*>& list = sipLayerList();
  if (!append) {
    list.clear();
    // Cleared together with the list, so that suffixes and layers stay in step when a pattern
    // selects the layers.
    if (suffixes) suffixes->clear();
  }
  sipWalkLayers(group, path ? path : "", index, suffixes, list);
  return list;
}
