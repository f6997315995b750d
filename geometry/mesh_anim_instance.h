// One skinned object's own copy of the mesh streams that carry blend
// weights, rewritten on the CPU from the object's bone matrices before it
// is drawn. Streams without weights are drawn from the mesh itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix34.h"
#include "geometry/zelk_mesh.h"

class MeshAnimInstance {
 public:
  enum Flag : uint32_t {
    kAllocated = 0x1,
    // Set while an allocation runs; stays set when the mesh was empty, which
    // refuses the instance for good.
    kAllocating = 0x2,
    kFromUpdate = 0x4,  // allocated by update: no first copy
  };

  explicit MeshAnimInstance(ZelkMesh& owner);
  ~MeshAnimInstance();
  MeshAnimInstance(const MeshAnimInstance&) = delete;
  MeshAnimInstance& operator=(const MeshAnimInstance&) = delete;

  bool allocate(const char* modelName, const char* elementName);
  // The CPU skinning: one matrix per mesh bone, in bone order; none gives a
  // plain copy of the mesh's vertices.
  bool update(const Matrix34* boneMatrices, int32_t count);
  bool update(const std::vector<Matrix34>& boneMatrices) {
    return update(boneMatrices.data(), int32_t(boneMatrices.size()));
  }
  // Refreshes every own stream's device buffer from memory.
  bool uploadAll();
  bool drawPart(int32_t part, const char* modelName = nullptr, const char* elementName = nullptr);
  bool deallocate(int mode);
  // Releases and deletes the own streams without a word (the mesh's release).
  void discardStreams();

  bool allocated() const { return (flags & kAllocated) != 0; }

  ZelkMesh* mesh;
  // One entry per mesh stream; null where the mesh stream has no weights.
  MeshStreamList streams;
  double lastUse = -1.0;
  uint32_t flags = 0;
};

// Skins `count` vertices of a weighted source stream into a target stream:
// positions by the weighted sum of their bones' full transforms, normals
// (when the target has them) by up to three weights' rotations, not
// renormalised; the first zero weight ends either sum. Texture coordinates
// are copied; nothing else is written. A blend index at or beyond the
// palette adds nothing.
void skinMeshStream(ZelkMeshStream& source, ZelkMeshStream& target, const Matrix34* palette,
                    int32_t paletteSize);
