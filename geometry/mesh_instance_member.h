// What an instancing group needs of a model object that shows one of its
// elements through the group: the key that decides which objects may share
// a group, the world transform of the mesh, and the element flag that tells
// the object the element is drawn by a group.
#pragma once

#include <cstdint>
#include <string>

#include "core/matrix34.h"

// The element flag set while the element belongs to a group.
constexpr uint32_t kElementFlagInstanced = 0x0400;

// Objects share a group only when both words and the name are equal.
struct MeshInstanceKey {
  uint32_t flags = 0;
  uint32_t light = 0;
  std::string name;  // at most 127 characters

  bool operator==(const MeshInstanceKey& o) const {
    return flags == o.flags && light == o.light && name == o.name;
  }
  bool operator!=(const MeshInstanceKey& o) const { return !(*this == o); }
};

class MeshInstanceMember {
 public:
  virtual ~MeshInstanceMember() = default;
  virtual MeshInstanceKey instanceKey(int32_t element) const = 0;
  // The object's scaled world transform combined with the mesh transform.
  virtual Matrix34 meshWorldTransform(const Matrix34& meshTransform) const = 0;
  virtual void setElementFlag(int32_t element, uint32_t flag, bool on) = 0;
  // For messages.
  virtual const char* memberName() const = 0;
  virtual const char* elementName(int32_t element) const = 0;
};
