/*
 * Reads, writes, filters and selects resource rules, and publishes a selected rule into the path
 * table for the loaders. `load` unpacks the built-in block of the set's kind and hands it to
 * `read`; `write` produces the same binary form from the tables. `processFile` then turns a number
 * or a package into one rule and copies its texts into the shared `g_paths` slots, expanding the
 * placeholders on the way. Those slots hold one rule at a time, so a caller must use the derived
 * paths before it selects the next.
 */
#include "files/resource_rules.h"

#include "core/debug_switches.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"

namespace {

// Smallest sizes of a package and a rule in the binary form, to bound the
// counts by the bytes that are really there.
constexpr int32_t kMinPackageBytes = 2 + 2 + 4;
// An empty text still costs its 2 length bytes, so a rule takes at least 4 + 6 + 4 + 2 + 4 = 20
// bytes.
constexpr int32_t kMinRuleBytes = 4 + 3 * 2 + 4 + 2 + 4;

// The order of the fields is the binary format and must stay the same as in `writeRule`.
FieldReader& readRule(FieldReader& r, ResourceRule& rule) {
  return r.u32(rule.kind)
      .text16(rule.prefix, kRuleTextMax)
      .text16(rule.sourceExtension, kRuleTextMax)
      .text16(rule.key, kRuleTextMax)
      .u32(rule.parentLevels)
      .text16(rule.folder, kRuleFolderMax)
      .u32(rule.startDepth);
}

FieldWriter& writeRule(FieldWriter& w, const ResourceRule& rule) {
  return w.u32(rule.kind)
      .text16(rule.prefix)
      .text16(rule.sourceExtension)
      .text16(rule.key)
      .u32(rule.parentLevels)
      .text16(rule.folder)
      .u32(rule.startDepth);
}

// The text after the last slash or backslash.
std::string lastComponent(const std::string& text) {
  size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

// Walks the source text and not the result, so a "#" or "$" inside an inserted value is not
// expanded again.
std::string expandPlaceholders(const std::string& text, const std::string& setSuffix,
                               const std::string& language) {
  std::string out;
  for (char c : text) {
    if (c == '#') out += setSuffix;
    else if (c == '$') out += language;
    else out += c;
  }
  return out;
}

std::string expandPlaceholders(const std::string& text) {
  return expandPlaceholders(text, g_paths->get(PATH_RULES_SET_SUFFIX),
                            g_paths->get(PATH_RULES_LANGUAGE));
}

int32_t ResourceRules::read(DataStream& s) {
  m_packages.clear();
  FieldReader r(s);
  uint32_t packageCount = 0;
  // The count is checked before the vector is sized by it, so a damaged count cannot ask for a
  // huge allocation.
  if (!r.count(packageCount, kMinPackageBytes)) return -1;
  std::vector<RulePackage> packages(packageCount);
  for (RulePackage& p : packages) {
    uint32_t ruleCount = 0;
    r.u8(p.reserved[0]).u8(p.reserved[1]).text16(p.name, kRuleTextMax);
    if (!r.count(ruleCount, kMinRuleBytes)) return -1;
    p.rules.resize(ruleCount);
    for (ResourceRule& rule : p.rules) {
      if (!readRule(r, rule)) return -1;
    }
  }
  // Packages are parsed into a local vector, so an early return of -1 leaves the set empty and not
  // half filled.
  m_packages = std::move(packages);
  return r.result();
}

int32_t ResourceRules::write(DataStream& s) const {
  FieldWriter w(s);
  w.u32(uint32_t(m_packages.size()));
  for (const RulePackage& p : m_packages) {
    if (!w) break;
    w.u8(p.reserved[0]).u8(p.reserved[1]).text16(p.name).u32(uint32_t(p.rules.size()));
    for (const ResourceRule& rule : p.rules) {
      // Leaves the inner loop only; the check of `w` at the top of the outer loop then ends the
      // writing.
      if (!writeRule(w, rule)) break;
    }
  }
  return w.result();
}

bool ResourceRules::load(bool skipDebug) {
  m_packages.clear();
  m_skipDebug = skipDebug;
  MemoryStream block;
  if (!builtinBlock(m_kind, block)) return false;
  MemoryStream content;
  if (!FileDatabase::readBlock(content, block, true)) return false;
  content.seekTo(0);
  return read(content) >= 0;
}

void ResourceRules::filter() {
  static const char* const kDropped[] = {".sf_part", ".psd", ".tga", ".swf"};
  for (RulePackage& p : m_packages) {
    // `i` moves on only past a kept rule. With .psd, .lua, .tga the .tga moves to position 0 and
    // is dropped there too, then .lua takes its place and stays. The order of the rules may
    // therefore change.
    size_t i = 0;
    while (i < p.rules.size()) {
      bool drop = false;
      for (const char* ext : kDropped) drop = drop || p.rules[i].sourceExtension == ext;
      if (!drop) {
        ++i;
        continue;
      }
      // The last rule takes the dropped one's place and is looked at next.
      p.rules[i] = p.rules.back();
      p.rules.pop_back();
    }
  }
}

int ResourceRules::processFile(int n, int package, uint32_t* out, uint32_t* outKind) {
  const ResourceRule* rule = nullptr;
  const RulePackage* owner = nullptr;
  int remaining = n;
  if (package >= 0) {
    if (size_t(package) >= m_packages.size()) return RULE_BAD_PACKAGE;
    owner = &m_packages[size_t(package)];
    if (owner->rules.empty()) return RULE_NONE_LEFT;
    rule = &owner->rules[0];
  } else {
    if (n < 0) return RULE_NONE_LEFT;
    for (const RulePackage& p : m_packages) {
      // With packages of 3 and 2 rules, n = 4 fails 4 < 3, leaves 1, and 1 < 2 picks the second
      // rule of the second package. `remaining` cannot drop below zero by the subtraction, so the
      // cast to size_t holds.
      if (size_t(remaining) < p.rules.size()) {
        owner = &p;
        rule = &p.rules[size_t(remaining)];
        remaining = -1;
        break;
      }
      remaining -= int(p.rules.size());
    }
    if (!rule) return RULE_NONE_LEFT;
  }
  // Comes before the publishing: a skipped rule leaves the path table, `out` and `outKind` as they
  // were.
  if ((rule->kind & RULE_DEBUG) && m_skipDebug) {
    logInfo("Ignore debug resource [%s] from [%s]", rule->sourceExtension.c_str(),
            rule->folder.c_str());
    return RULE_SKIPPED_DEBUG;
  }
  if (debugSwitch(DEBUG_RESOURCE_LOG)) {
    logResource("[%i] Process resource [%s] from [%s]", remaining, rule->sourceExtension.c_str(),
                rule->folder.c_str());
  }
  {
    // The rule's slots are all base slots: the derived ones are rebuilt once,
    // after the last of them.
    PathTable::Batch batch(*g_paths);
    g_paths->set(PATH_RULE_SOURCE_BASE, g_paths->get((rule->kind & RULE_ALT_ROOT)
                                                         ? PATH_RULES_ALT_ROOT
                                                         : PATH_RULES_ROOT));
    g_paths->set(PATH_RULE_SOURCE_EXTENSION, rule->sourceExtension);
    g_paths->set(PATH_RULE_KEY, rule->key);
    // With a set suffix of "2", "/game.dat#" becomes "/game.dat2", and the package file slot below
    // gets "game.dat2".
    std::string packageName = expandPlaceholders(owner->name);
    g_paths->set(PATH_RULE_PACKAGE_NAME, packageName);
    g_paths->set(PATH_RULE_FOLDER, expandPlaceholders(rule->folder));
    g_paths->set(PATH_RULE_PACKAGE_FILE, lastComponent(packageName));
    g_paths->set(PATH_RULE_PREFIX, rule->prefix);
  }
  if (out) *out = rule->startDepth;
  if (outKind) *outKind = rule->kind;
  // The result codes are negative, so 0 is a valid selection whose names take no parent folders.
  return int(rule->parentLevels);
}
