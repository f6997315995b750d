// The rule sets built into the program, and their compressed blocks.
//
// The tables below are the readable source of the built-in rules. The build
// compiles them into the rules_pack tool too (with ENGINE_RULE_TABLES_ONLY
// defined), which writes their binary form as compressed blocks into a
// generated source; the program keeps those blocks as they are and only
// inflates them when the rules are loaded.
#include "core/memory_stream.h"
#include "files/resource_rules.h"

#ifndef ENGINE_RULE_TABLES_ONLY
// The compressed blocks of the main and the external rules (generated).
extern const uint8_t kBuiltinMainRulesBlock[];
// The arrays are declared without a bound, so sizeof cannot measure them here; their byte counts
// come as separate constants and must match the arrays.
extern const int32_t kBuiltinMainRulesBlockSize;
extern const uint8_t kBuiltinExternalRulesBlock[];
extern const int32_t kBuiltinExternalRulesBlockSize;
#endif

namespace {

// One line of a rule table. The rows below fill it by position, so the order of the fields must
// not change. prefix may be null, which means an empty one.
struct RuleRow {
  const char* key;
  const char* folder;
  uint32_t kind;
  const char* prefix;
};

// The source extension of a main rule is the extension part of its key.
ResourceRule mainRule(const RuleRow& row) {
  ResourceRule r;
  r.kind = row.kind;
  // A std::string must not be built from a null pointer, hence the empty text.
  r.prefix = row.prefix ? row.prefix : "";
  r.key = row.key;
  // Without an '@', find returns npos and substr keeps the whole key: ".sf@ui" gives ".sf", while
  // ".sbin" stays ".sbin".
  r.sourceExtension = r.key.substr(0, r.key.find('@'));
  r.folder = row.folder;
  return r;
}

// Turns the rows into rules in the order they are listed.
RulePackage package(const char* name, std::initializer_list<RuleRow> rows) {
  RulePackage p;
  p.name = name;
  for (const RuleRow& row : rows) p.rules.push_back(mainRule(row));
  return p;
}

// Builds the main packages in a fixed order. A key may stand in several rows with different
// folders, as ".png@ui" does in "/game.dat#", so a key alone does not identify a rule.
std::vector<RulePackage> mainPackages() {
  // Short name for the kind that marks rows in the tables below. In "/game.dat#" the rows with it
  // are those whose folder starts with ".shared" or is ".script.compiled".
  const uint32_t A = RULE_ALT_ROOT;
  std::vector<RulePackage> out;
  // Both rows have the source extension ".ptxt4"; the part after '@' is what keeps their keys
  // apart.
  out.push_back(package("/unique_data.protect#", {
      {".ptxt4@loc", ".text\\locales\\$", 4, nullptr},
      {".ptxt4@var", ".text\\globals", 4, nullptr},
  }));
  // The extension before '@' is shared by many rows, while the suffix splits it into separate
  // keys: ".png@ui", ".png@logo" and ".png@particles" all have the source extension ".png". The
  // ".dlg" row is the one with a prefix.
  out.push_back(package("/game.dat#", {
      {".lua@bin", ".script.compiled", A, nullptr},
      {".sf@ui", ".texture\\$\\game\\.menu", 0, nullptr},
      {".sbin", ".shared", A, nullptr},
      {".dlg", ".text\\dialogs", 0, "@"},
      {".quest@logic", ".text\\quests", 0, nullptr},
      {".quest@shared", ".text\\globals", 0, nullptr},
      {".effect", ".particles\\export", 0, nullptr},
      {".png@ui", ".texture\\$\\game\\.menu", 0, nullptr},
      {".effect", ".shared\\particles\\source\\Effects\\export", A, nullptr},
      {".jpg@ui", ".texture\\$\\game\\.menu", 0, nullptr},
      {".sf@ui", ".texture\\$\\game\\.UI", 0, nullptr},
      {".png@ui", ".texture\\$\\game\\.UI", 0, nullptr},
      {".jpg@ui", ".texture\\$\\game\\.UI", 0, nullptr},
      {".sf@ui", ".texture\\$\\game\\.system", 0, nullptr},
      {".png@ui", ".texture\\$\\game\\.system\\shared", 0, nullptr},
      {".jpg@ui", ".texture\\$\\game\\.system\\shared", 0, nullptr},
      {".png@loc_ui", ".texture\\$\\locales", 0, nullptr},
      {".jpg@loc_ui", ".texture\\$\\locales", 0, nullptr},
      {".png@logo", ".texture\\$\\logo", 0, nullptr},
      {".jpg@logo", ".texture\\$\\logo", 0, nullptr},
      {".sf@particles", ".texture\\$\\particles", 0, nullptr},
      {".png@particles", ".texture\\$\\particles", 0, nullptr},
      {".jpg@particles", ".texture\\$\\particles", 0, nullptr},
      {".font4", ".texture\\font\\$", 0, nullptr},
      {".png@ui", ".texture\\font\\$", 0, nullptr},
      {".jpg@ui", ".shared\\texture\\system", A, nullptr},
      {".png@ui", ".shared\\texture\\system", A, nullptr},
      {".png@shared_ui", ".shared\\texture\\ui", A, nullptr},
      {".jpg@shared_ui", ".shared\\texture\\ui", A, nullptr},
      {".png@shared_particles", ".shared\\particles\\textures", A, nullptr},
      {".png@ui", ".shared\\font", A, nullptr},
      {".font4", ".shared\\font", A, nullptr},
      {".jpg@shared_particles", ".shared\\particles\\textures", A, nullptr},
  }));
  // Filled by loops instead of a table, because the same keys repeat over several folders. The
  // loops add 12, 4, 3 and 2 rules, 21 in all.
  RulePackage art;
  art.name = "/art.dat#";
  // The folder is the outer loop, so the three rules of a folder stand together: .jpg, .png, then
  // .sf.
  for (const char* level : {".texture\\$\\game\\level1", ".texture\\$\\game\\level2",
                            ".texture\\$\\game\\level2_final", ".texture\\$\\game\\level2_bonus"}) {
    for (const char* key : {".jpg@game", ".png@game", ".sf@game"}) {
      art.rules.push_back(mainRule({key, level, 0, nullptr}));
    }
  }
  // These folders get two keys, without ".sf@game".
  for (const char* level : {".texture\\$\\game\\.system\\level1\\",
                            ".texture\\$\\game\\.system\\level2\\"}) {
    for (const char* key : {".jpg@game", ".png@game"}) {
      art.rules.push_back(mainRule({key, level, 0, nullptr}));
    }
  }
  // The third key is ".sf@menu" here, not ".sf@game" as in the level folders; both still give the
  // source extension ".sf".
  for (const char* key : {".jpg@game", ".png@game", ".sf@menu"}) {
    art.rules.push_back(mainRule({key, ".texture\\$\\game\\menu", 0, nullptr}));
  }
  for (const char* key : {".jpg@ext_shared", ".png@ext_shared"}) {
    art.rules.push_back(mainRule({key, ".texture\\$\\shared", 0, nullptr}));
  }
  // Added here to keep its place between "/game.dat#" and "/anim.dat#". The vector takes a copy,
  // so a rule added to art after this line would be lost.
  out.push_back(art);
  out.push_back(package("/anim.dat#", {
      {".png@flash", ".texture\\$\\flash\\cutscene", 0, nullptr},
      {".flash", ".texture\\$\\flash\\cutscene", 0, nullptr},
      {".jpg@flash", ".texture\\$\\flash\\cutscene", 0, nullptr},
  }));
  // Both rows have the same key and differ only in their folder, as do the two of "/ambient.dat#"
  // below.
  out.push_back(package("/sound.dat#", {
      {".ogg@effect", ".sound\\effect\\level1_2", 0, nullptr},
      {".ogg@effect", ".sound\\effect\\shared", 0, nullptr},
  }));
  out.push_back(package("/ambient.dat#", {
      {".ogg@ambient", ".sound\\ambient\\level1-2", 0, nullptr},
      {".ogg@ambient", ".sound\\ambient\\shared", 0, nullptr},
  }));
  out.push_back(package("/music.dat#", {
      {".ogg@music", ".sound\\music", 0, nullptr},
  }));
  return out;
}

// The external set is one package whose rules share the kind RULE_DEBUG and the folder "assets".
// It does not use mainRule: the source extension is written out beside the key, and the prefix is
// left as ResourceRule sets it.
std::vector<RulePackage> externalPackages() {
  RulePackage ext;
  ext.name = "/ext.dat#";
  // First the source extension, then the key.
  const char* rows[][2] = {{".jpg", ".jpg@splash"},
                           {".png", ".png@splash"},
                           {".ogg", ".ogg@effect"},
                           {".ini", ".ini@ext"}};
  for (const auto& row : rows) {
    ResourceRule r;
    r.kind = RULE_DEBUG;
    r.sourceExtension = row[0];
    r.key = row[1];
    r.folder = "assets";
    ext.rules.push_back(r);
  }
  return {ext};
}

}  // namespace

// Gives the readable form of a set, built anew at each call. An unknown kind gives an empty list,
// not an error. It lies outside the conditional part, so it is there with ENGINE_RULE_TABLES_ONLY
// too.
std::vector<RulePackage> ResourceRules::builtinPackages(int kind) {
  if (kind == RULES_MAIN) return mainPackages();
  if (kind == RULES_EXTERNAL) return externalPackages();
  return {};
}

#ifndef ENGINE_RULE_TABLES_ONLY
// Copies the block of a set into out, still compressed; inflating it is left to the caller.
bool ResourceRules::builtinBlock(int kind, MemoryStream& out) {
  const uint8_t* block = nullptr;
  int32_t size = 0;
  if (kind == RULES_MAIN) {
    block = kBuiltinMainRulesBlock;
    size = kBuiltinMainRulesBlockSize;
  } else if (kind == RULES_EXTERNAL) {
    block = kBuiltinExternalRulesBlock;
    size = kBuiltinExternalRulesBlockSize;
  }
  // An unknown kind leaves block null and ends here, before out is touched, so its old content
  // survives.
  if (!block || size <= 0) return false;
  out.releaseBuffer();
  // The rewind happens only after a complete write, and on success the caller starts reading at
  // the first byte of the block.
  return out.write(block, size) == size && out.seekTo(0);
}
#endif
