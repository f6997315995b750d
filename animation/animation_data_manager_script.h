// The object behind the script global "animations": the animation groups
// (an animation file's name up to and including its first dot) and the
// animations of the selected group, listed from the ".ani4" files of the
// file database's group "shared" or "levels". Both lists are sorted byte-wise
// without duplicates and rebuilt on demand.
#pragma once

#include <cstdint>
#include <string>

#include "core/grow_array.h"

class AnimationDataManagerScript {
 public:
  static constexpr int32_t kNameMax = 127;
  struct Name {
    char text[kNameMax + 1];
  };

  // "count": the names, rebuilt when the list is empty.
  int32_t count();
  // "name": the name at the index (rebuilding an empty list); "Invalid
  // INDEX" outside the list.
  std::string name(int32_t index);
  // "group": the selected group, or "" when none is.
  std::string group() const;
  // "group" written: selects the group of that name (an empty name
  // deselects), then rebuilds the names unless the name was empty.
  void selectGroup(const char* name);
  // "shared": which file group is listed.
  bool shared() const { return m_shared; }
  // "shared" written: a new value rebuilds the groups, deselects and
  // rebuilds the names.
  void setShared(bool shared);
  // "group_count": the groups, rebuilt when the list is empty.
  int32_t groupCount();
  // "group_name": the group at the index; outside the list logged and
  // "INVALID INDEX".
  std::string groupName(int32_t index) const;
  // "find_group": the group that the name with a dot, lower-cased, or one of
  // its tails matches (the longest first); "" when none does.
  std::string findGroup(const char* name);

  void rebuildGroups();
  void rebuildNames();

  // In this order.
  int32_t selected = -1;
  GrowArray<Name> groups;
  GrowArray<Name> names;

 private:
  const char* fileGroup() const { return m_shared ? "shared" : "levels"; }
  bool m_shared = true;
};
