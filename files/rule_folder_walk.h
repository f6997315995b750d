// The walk through a rule's source folder that finds its resource files:
// the loose store links what it finds, the package tool packs it. Names are
// lower-cased; ".", "..", "cvs", ".svn" and names of more than one character
// that begin with "_" are skipped; subfolders are walked too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FoundResourceFile {
  std::string folder;    // the folder that holds the file (engine path)
  std::string diskName;  // the file's name as the folder lists it
  // The resource name: lower case, without the rule's prefix and the
  // extension, after `parentLevels` parent folder names; not cut to a field.
  std::string name;
  uint32_t size = 0;
  uint64_t time = 0;  // last write, rounded down to the second
  uint32_t depth = 0;
};

struct RuleFolder {
  std::string sourceExtension;
  std::string prefix;
  uint32_t parentLevels = 0;
  uint32_t startDepth = 0;
};

// Walks `folder`; `onFile` sees each resource file. False (logged) when a
// folder cannot be searched; the walk goes on with the other folders.
bool walkRuleFolder(const std::string& folder, const RuleFolder& rule,
                    const std::function<void(const FoundResourceFile&)>& onFile);
