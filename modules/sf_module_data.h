// The data of an interface module as other subsystems read it: top-level
// groups sorted by name, each with its items sorted by their first name; of
// an item, the texture that opens its first image block and the five words
// that close it. Held in memory, filled by tests or from a module's text
// description until modules read their compiled data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SFModuleDataItem {
  std::string name;         // the item's first name
  std::string textureName;  // of the first image block
  uint32_t frameWords[5] = {};  // flags word, then the four rectangle words
};

struct SFModuleDataGroup {
  std::string name;
  std::vector<SFModuleDataItem> items;  // sorted by name, byte-wise

  // Null when no item has that name.
  const SFModuleDataItem* findItem(const std::string& itemName) const;
};

struct SFModuleDataHeader {
  std::vector<SFModuleDataGroup> groups;  // sorted by name, byte-wise

  // Sorts the groups and every group's items.
  void sort();
  SFModuleDataGroup* findGroup(const std::string& groupName);
  const SFModuleDataGroup* findGroup(const std::string& groupName) const;
  // Adds an item, creating its group; keeps the order (an item of a name
  // that is already there replaces it).
  void addItem(const std::string& groupName, const SFModuleDataItem& item);
};

// Reads a module's text description: one item a line,
//   GROUP ITEM TEXTURE FLAGS X0 Y0 X1 Y1
// with the five words in decimal or "0x" hex; "#" begins a comment line and
// blank lines are skipped. False (logged with the module name and line
// number) on a malformed line; `out` is then left empty.
bool readModuleDataText(const std::string& text, const char* moduleName, SFModuleDataHeader& out);
