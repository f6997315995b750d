#include "files/resource_rules.h"

#include "core/debug_switches.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"

namespace {

// Smallest sizes of a package and a rule in the binary form, to bound the
// counts by the bytes that are really there.
constexpr int32_t kMinPackageBytes = 2 + 2 + 4;
constexpr int32_t kMinRuleBytes = 4 + 3 * 2 + 4 + 2 + 4;

bool readCount(DataStream& s, uint32_t& count, int32_t minItemBytes, int32_t& total) {
  if (!addCount(total, s.readValue(count))) return false;
  return count <= uint32_t(s.remaining() / minItemBytes);
}

int32_t readRule(DataStream& s, ResourceRule& r) {
  int32_t total = 0;
  if (!addCount(total, s.readValue(r.kind))) return -1;
  if (!addCount(total, s.readString16(r.prefix, kRuleTextMax))) return -1;
  if (!addCount(total, s.readString16(r.sourceExtension, kRuleTextMax))) return -1;
  if (!addCount(total, s.readString16(r.key, kRuleTextMax))) return -1;
  if (!addCount(total, s.readValue(r.parentLevels))) return -1;
  if (!addCount(total, s.readString16(r.folder, kRuleFolderMax))) return -1;
  if (!addCount(total, s.readValue(r.startDepth))) return -1;
  return total;
}

int32_t writeRule(DataStream& s, const ResourceRule& r) {
  int32_t total = 0;
  if (!addCount(total, s.writeValue(r.kind))) return total;
  if (!addCount(total, s.writeString16(r.prefix))) return total;
  if (!addCount(total, s.writeString16(r.sourceExtension))) return total;
  if (!addCount(total, s.writeString16(r.key))) return total;
  if (!addCount(total, s.writeValue(r.parentLevels))) return total;
  if (!addCount(total, s.writeString16(r.folder))) return total;
  addCount(total, s.writeValue(r.startDepth));
  return total;
}

// The text after the last slash or backslash.
std::string lastComponent(const std::string& text) {
  size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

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
  return expandPlaceholders(text, g_paths->get(26), g_paths->get(27));
}

int32_t ResourceRules::read(DataStream& s) {
  m_packages.clear();
  int32_t total = 0;
  uint32_t packageCount = 0;
  if (!readCount(s, packageCount, kMinPackageBytes, total)) return -1;
  std::vector<RulePackage> packages(packageCount);
  for (RulePackage& p : packages) {
    if (!addCount(total, s.readValue(p.reserved[0]))) return -1;
    if (!addCount(total, s.readValue(p.reserved[1]))) return -1;
    if (!addCount(total, s.readString16(p.name, kRuleTextMax))) return -1;
    uint32_t ruleCount = 0;
    if (!readCount(s, ruleCount, kMinRuleBytes, total)) return -1;
    p.rules.resize(ruleCount);
    for (ResourceRule& r : p.rules) {
      if (!addCount(total, readRule(s, r))) return -1;
    }
  }
  m_packages = std::move(packages);
  return total;
}

int32_t ResourceRules::write(DataStream& s) const {
  int32_t total = 0;
  if (!addCount(total, s.writeValue(uint32_t(m_packages.size())))) return total;
  for (const RulePackage& p : m_packages) {
    if (!addCount(total, s.writeValue(p.reserved[0]))) return total;
    if (!addCount(total, s.writeValue(p.reserved[1]))) return total;
    if (!addCount(total, s.writeString16(p.name))) return total;
    if (!addCount(total, s.writeValue(uint32_t(p.rules.size())))) return total;
    for (const ResourceRule& r : p.rules) {
      if (!addCount(total, writeRule(s, r))) return total;
    }
  }
  return total;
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
  if ((rule->kind & RULE_DEBUG) && m_skipDebug) {
    logInfo("Ignore debug resource [%s] from [%s]", rule->sourceExtension.c_str(),
            rule->folder.c_str());
    return RULE_SKIPPED_DEBUG;
  }
  if (debugSwitch(DEBUG_RESOURCE_LOG)) {
    logResource("[%i] Process resource [%s] from [%s]", remaining, rule->sourceExtension.c_str(),
                rule->folder.c_str());
  }
  g_paths->set(32, g_paths->get((rule->kind & RULE_ALT_ROOT) ? 31 : 30));
  g_paths->set(33, rule->sourceExtension);
  g_paths->set(34, rule->key);
  std::string packageName = expandPlaceholders(owner->name);
  g_paths->set(36, packageName);
  g_paths->set(37, expandPlaceholders(rule->folder));
  g_paths->set(35, lastComponent(packageName));
  g_paths->set(38, rule->prefix);
  if (out) *out = rule->startDepth;
  if (outKind) *outKind = rule->kind;
  return int(rule->parentLevels);
}
