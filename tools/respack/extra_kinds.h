// The kinds that respack packs beside the built-in main rules, read from a
// readable list kept with the source tree (models, textures and light sets
// that no built-in rule names). Lines ("#" at the start of a line begins a
// comment; blank lines are skipped):
//   kind KEY FOLDER PACKAGE [parents N]
// KEY is ".ext@group", or ".ext" for the unnamed group, and its extension is
// the source files' extension; FOLDER is the source folder under the root
// ("\" or "/" between its parts, "$" for the language, "#" for the set
// suffix); PACKAGE names a package of the main rules ("/art.dat#"), since
// the file database loads no other. N (0 to 4, 0 unless given) is how many
// names of the folders that hold a file come before its own name in the
// stored name: 0 keeps the bare name ("hello"), 1 the folder's too
// ("intro\hello" for intro/hello.ogg), as the engine looks them up.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "files/resource_rules.h"

struct ExtraKind {
  std::string package;  // a main rules' package name
  ResourceRule rule;    // kind 0, no prefix, startDepth 0, parentLevels from the line
};

// The most parent folder names a kind keeps in its names.
constexpr uint32_t kMaxExtraKindParents = 4;

// Parses the list's text against the main rules `builtin`. False (reported
// on `err` as "respack: LISTNAME line N: ...") on an unknown or malformed
// line, a key the built-in rules already name, a folder that would leave
// the source root, a package the main rules do not have, or a line given
// twice.
bool parseExtraKinds(const std::string& text, const std::string& listName,
                     const std::vector<RulePackage>& builtin, std::vector<ExtraKind>& out,
                     std::ostream& err);
// Reads the list file (host path) and parses it; false (reported) when the
// file cannot be read or does not parse.
bool readExtraKinds(const std::string& hostPath, const std::vector<RulePackage>& builtin,
                    std::vector<ExtraKind>& out, std::ostream& err);
