// The resource rules: which packages exist and in which order they load (the
// main rules, kind 8), and which loose-file folders are linked (the external
// rules, kind 9). Both sets are built into the program as compressed blocks.
// Selecting a rule publishes its values into the path table, whose derived
// slots give the loaders the package path (PATH_RULE_PACKAGE_PATH) and the
// source folder (PATH_RULE_SOURCE_FOLDER).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;
class MemoryStream;

// Rule kind bits.
constexpr uint32_t RULE_DEBUG = 0x2;     // skipped while debug resources are skipped
constexpr uint32_t RULE_ALT_ROOT = 0x8;  // the folder lies under the alternative root

// Rule-set kinds.
constexpr int RULES_MAIN = 8;
constexpr int RULES_EXTERNAL = 9;

// Field limits of the rule texts (fixed 128- and 1024-byte fields).
constexpr size_t kRuleTextMax = 127;
constexpr size_t kRuleFolderMax = 1023;

// Results of ResourceRules::processFile.
constexpr int RULE_BAD_PACKAGE = -100;
constexpr int RULE_NONE_LEFT = -1;
constexpr int RULE_SKIPPED_DEBUG = -50;

struct ResourceRule {
  uint32_t kind = 0;
  std::string prefix;           // names of the source files begin with it
  std::string sourceExtension;  // ".lua"
  std::string key;              // ".lua@bin", or ".sbin" for the unnamed group
  uint32_t parentLevels = 0;    // parent folders that become part of a name
  std::string folder;           // relative to the root; "#" and "$" expand
  uint32_t startDepth = 0;
};

struct RulePackage {
  uint8_t reserved[2] = {0, 1};  // stored, never read
  std::string name;              // "/game.dat#"
  std::vector<ResourceRule> rules;
};

class ResourceRules {
 public:
  explicit ResourceRules(int kind) : m_kind(kind) {}

  // Clears the rules and reads the built-in block of this kind; false when
  // the block cannot be unpacked or parsed.
  bool load(bool skipDebug);
  // Drops the rules of source formats that are never packaged (".sf_part",
  // ".psd", ".tga", ".swf"); a dropped rule is replaced by its package's last.
  void filter();
  // Selects a rule and publishes it into the path table: the first rule of
  // `package` (with n = -1), or with package -1 the n-th rule counted through
  // all packages. Returns the rule's parentLevels, or RULE_BAD_PACKAGE,
  // RULE_NONE_LEFT, RULE_SKIPPED_DEBUG. `out` gets startDepth and `outKind`
  // the rule's kind when given.
  int processFile(int n, int package, uint32_t* out, uint32_t* outKind);

  // The binary form (the content of the built-in block). `read` refuses a
  // truncated form or texts longer than their fields; -1 then.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  void clear() { m_packages.clear(); }
  int kind() const { return m_kind; }
  bool skipDebug() const { return m_skipDebug; }
  const std::vector<RulePackage>& packages() const { return m_packages; }
  std::vector<RulePackage>& packages() { return m_packages; }

  // The rule sets built into the program, as readable tables.
  static std::vector<RulePackage> builtinPackages(int kind);
  // The built-in block of a kind: the compressed block of the binary form
  // that the build packed from the tables (see builtin_rules.cpp), at
  // position 0. False for another kind.
  static bool builtinBlock(int kind, MemoryStream& out);

 private:
  int m_kind;
  bool m_skipDebug = false;
  std::vector<RulePackage> m_packages;
};

// "#" becomes PATH_RULES_SET_SUFFIX (the package set suffix), "$"
// PATH_RULES_LANGUAGE (the language of the rules).
std::string expandPlaceholders(const std::string& text);
// Expands with explicit values instead of the path table (the packer's form).
std::string expandPlaceholders(const std::string& text, const std::string& setSuffix,
                               const std::string& language);
