// An instancing group: the same mesh shown by several model objects of one
// key, drawn in one call. Every member's vertices are moved into world
// space and concatenated into combined streams with one combined index
// list; a membership change drops the device data, which the next draw
// rebuilds.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/dx_index_buffer.h"
#include "geometry/mesh_instance_member.h"
#include "geometry/zelk_mesh.h"

// No more vertices fit one group: its indices are 16-bit.
constexpr int32_t kMaxGroupVertices = 65534;

class MeshInstance {
 public:
  enum Flag : uint32_t {
    kAllocated = 0x1,
    kFull = 0x2,  // no further member fits 16-bit indices
  };

  MeshInstance(ZelkMesh& owner, MeshInstanceKey groupKey);
  ~MeshInstance();
  MeshInstance(const MeshInstance&) = delete;
  MeshInstance& operator=(const MeshInstance&) = delete;

  // False for a member already in the group, and for any model once the
  // group is full.
  bool addModel(MeshInstanceMember& model, int32_t element);
  bool removeModel(MeshInstanceMember& model, int32_t element);
  bool allocate(const char* modelName, const char* elementName);
  // The device-free half of `allocate`: new combined streams holding every
  // member's vertices in world space, and the combined index list. False
  // (logged) when the members' vertices would not fit 16-bit indices.
  bool build(std::vector<uint32_t>& combinedIndices);
  bool deallocate(int mode);
  bool drawPart(int32_t part, const char* modelName = nullptr, const char* elementName = nullptr);
  // Releases and deletes the combined streams and the index buffer and
  // forgets the members, without a word (the mesh's release).
  void discard();

  bool allocated() const { return (flags & kAllocated) != 0; }
  bool full() const { return (flags & kFull) != 0; }
  bool hasMember(const MeshInstanceMember* model) const;
  int32_t memberCount() const { return int32_t(members.size()); }

  ZelkMesh* mesh;
  MeshInstanceKey key;
  DxIndexBuffer indexBuffer;
  // One per mesh stream, each N times its vertices.
  MeshStreamList streams;
  double lastUse = -1.0;
  uint32_t flags = 0;
  std::vector<MeshInstanceMember*> members;

 private:
  void releaseStreams();
  std::vector<uint32_t> buildIndices(const std::vector<Matrix34>& transforms) const;
  void fillStreams(const std::vector<Matrix34>& transforms);
};
