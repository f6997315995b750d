// One level of detail of one model element: vertex streams and indices,
// parts with their materials, transforms, bounding box and skin. The mesh
// uploads itself at its first draw, ages its device buffers when idle and
// owns the per-object variants: CPU-skinned anim instances and instancing
// groups (mesh_anim_instance.h, mesh_instance.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/matrix34.h"
#include "geometry/dx_index_buffer.h"
#include "geometry/mesh_morph_channels.h"
#include "geometry/mesh_parts.h"
#include "geometry/zelk_mesh_stream.h"

class MeshAnimInstance;
class MeshInstance;
class MeshInstanceMember;

using MeshStreamList = std::vector<std::unique_ptr<ZelkMeshStream>>;

class ZelkMesh {
 public:
  enum Flag : uint32_t {
    kPrepared = 0x1,
    kEmptyOrBad = 0x4,  // no parts, or the index buffer could not be made
    kDataLoaded = 0x8,
    kBakedAnimation = 0x10,
  };
  // The upload flag of streams drawn by vertex-animated materials.
  static constexpr int kUploadVertexAnimated = 1;

  ZelkMesh();
  ~ZelkMesh();
  ZelkMesh(const ZelkMesh&) = delete;
  ZelkMesh& operator=(const ZelkMesh&) = delete;

  // Mode 2 deallocates the device data; 3 also frees everything, back to
  // the state of a new mesh; 1 does nothing.
  void release(int mode);
  // Always true: failures of the variants are logged.
  bool deallocate(int mode);
  void releaseDeviceBuffers();
  bool prepareDevice(const char* modelName, const char* elementName);
  // With render caching on nothing is made here: the first draw prepares.
  bool allocate(const char* modelName, const char* elementName);
  // A part, or for index -s-1 the first run of consecutive parts that use
  // stream s, drawn in one call.
  bool drawPart(int32_t index, const char* modelName, const char* elementName);
  // Drops device data idle for longer than the render-cache time.
  void releaseUnusedDeviceData();
  // False when any part's material fails (every part is checked).
  bool validateTextures();

  // None when the mesh has no bones.
  MeshAnimInstance* createAnimInstance();
  void destroyAnimInstance(MeshAnimInstance* instance);
  void registerInstance(MeshInstanceMember& model, int32_t element);
  void unregisterInstance(MeshInstanceMember& model, int32_t element);

  // The upload step the variants share: each present stream that is not
  // uploaded yet goes to the device with `flags`, plus the vertex-animation
  // flag from the first stream drawn by a vertex-animated material on. A
  // stream that fails is deleted and its entry left null. False without a
  // device.
  bool uploadStreams(MeshStreamList& list, int flags, const char* modelName);
  // The index step: makes and fills `buffer` unless it exists. A failure
  // marks the mesh bad and deallocates it.
  bool uploadIndices(DxIndexBuffer& buffer, const std::vector<uint32_t>& source,
                     const char* modelName, const char* elementName);

  bool prepared() const { return (flags & kPrepared) != 0; }
  bool emptyOrBad() const { return (flags & kEmptyOrBad) != 0; }
  bool dataLoaded() const { return (flags & kDataLoaded) != 0; }
  int32_t partCount() const { return int32_t(parts.size()); }
  int32_t streamCount() const { return int32_t(streams.size()); }
  // The largest vertex count of any stream or part: what one member adds to
  // an instancing group.
  int32_t largestVertexCount() const;

  // Models waiting for enough others of their key to form a group.
  std::vector<MeshInstanceMember*> pendingInstances;
  std::vector<std::unique_ptr<MeshInstance>> instanceGroups;
  std::vector<std::unique_ptr<MeshAnimInstance>> animInstances;
  // Frame-clock seconds of the last draw; 0 or less: not stamped yet.
  double lastUse = 0.0;
  uint32_t flags = 0;
  DxIndexBuffer indexBuffer;
  MeshBoundingBox box;
  // An entry is null after its upload failed.
  MeshStreamList streams;
  std::vector<uint32_t> indices;
  std::vector<std::unique_ptr<MeshPart>> parts;
  Matrix34 transform{1.0f};
  Matrix34 skinBase{1.0f};
  std::vector<MeshBone> bones;  // sorted by name
  MeshBakedAnimation baked;
  std::unique_ptr<MeshMorphChannels> morphChannels;

 private:
  // Whether a part drawn from stream i has a vertex-animated material.
  bool streamVertexAnimated(size_t i) const;
};
