// The loose store: files lying in the folders that the external rules link
// (with the built-in rules, the ".jpg", ".png", ".ogg" and ".ini" files under
// "assets" beside the executable). A file found there is asked before the
// packages. Names are registered lower-cased; a file is opened by its real
// name on disk, and the first file found under a name wins.
#pragma once

#include <string>

#include "files/resource_store.h"

class ResourceRules;

class FilePackageLinkData : public FilePackageData {
 public:
  FilePackageLinkData() : FilePackageData(1, 0) {}
  ~FilePackageLinkData() override;

  // Frees the groups, then registers the files of every rule's folder that
  // exists; false (logged) when a folder cannot be searched. The groups'
  // name indexes are built at the end.
  bool collect(ResourceRules& rules);
  // Registers the files of one rule folder in the group of `key`.
  bool collectFolderFiles(const std::string& ruleFolder, const std::string& fullFolder,
                          const std::string& prefix, const std::string& extension,
                          const std::string& key, uint32_t parentLevels, uint32_t startDepth);

  DataStream* open(uint32_t id, uint32_t* outSize, bool write) override;
  bool close(uint32_t id) override;
  FileMapView* openMap(uint32_t id, uint32_t* outSize) override;
  bool closeMap(uint32_t id) override;
  // Frees groups and entries; the folder table is kept.
  void clear() override;

 private:
  bool collectRules(ResourceRules& rules);
  // The file on disk: its folder and the name it is listed under.
  std::string diskPath(const ResourceEntry& entry) const;
  // The file's current size, or false when it is gone.
  bool sizeOnDisk(const ResourceEntry& entry, uint32_t& size) const;
};
