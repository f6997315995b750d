// The data of an interface module (".sf"): the parsed file, the resource
// kind that loads it in one step (the whole file is the header) and the
// resource manager that keeps the loaded modules' data by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "modules/sf_module_data_group.h"
#include "render/resource_item.h"
#include "render/resource_manager.h"
#include "render/resource_object.h"

class DataStream;

// The parsed file: the module's code name and class, the group tree and
// the node tree. The root group is held apart so that the tree's parent
// links survive moving the header.
class SFModuleDataHeader : public ResourceObject {
 public:
  SFModuleDataHeader() : root(std::make_unique<SFModuleDataGroup>()) {}

  // Code name, class name, root group, root node; then the parent links.
  // Bytes, or the first negative result (logged for `moduleName`).
  int32_t read(DataStream& stream, const char* moduleName);
  // Sets every layer's and group's parent (the root's is null).
  void linkParents();

  // The root group's child of that name (the children sorted by name,
  // byte-wise); null when absent.
  const SFModuleDataGroup* findGroup(const std::string& groupName) const;

  std::string codeName;
  std::string className;
  std::unique_ptr<SFModuleDataGroup> root;
  SFModuleDataNode rootNode;

  // Module names are compared exactly.
  static constexpr bool kKeepNameCase = true;
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<SFModuleDataHeader>& holder);
};

// Creates a header, reads it and hands it to `holder`; on a negative result
// the header is freed and the holder left without one. The byte count or
// the negative error.
int32_t loadSfModuleDataHeader(const char* name, DataStream& stream,
                               ResourceHolder<SFModuleDataHeader>& holder);

inline constexpr ResourceKind kSFModuleDataKind{"SF Module Data", "SFModule", ".sf", "", "", "",
                                                 ""};

// One module's data as a resource; its referrers are the modules pushed
// from it.
class SFModuleData : public ResourceItem<SFModuleDataHeader> {
 public:
  // Names the resource and asks the file database for its ".sf": a missing
  // file flags it missing for good ("Fail while create ..." when `report`).
  SFModuleData(const char* name, bool report);

  // The header, loaded when needed; null when it cannot be had.
  SFModuleDataHeader* header();
  void addReferrer(ResourceReferrer* referrer);
  void removeReferrer(ResourceReferrer* referrer);
};

class SFModuleDataManager : public ZelkResourceManager<SFModuleDataHeader> {
 public:
  // The entry of that name, or a new one (its file looked up, a missing
  // file reported) entered at its sorted place. Null only when it cannot be
  // entered.
  SFModuleData* findOrCreate(const char* name);
  // Once a frame: frees, in turn, the loaded data that no module uses.
  void update() { age(); }
};
