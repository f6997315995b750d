// The skin records of a mesh: bones, the morph channel list and the baked
// bone animation.
#include <vector>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "geometry/mesh_records.h"
#include "geometry/zelk_mesh.h"

namespace {

constexpr int32_t kMatrixBytes = 48;
// An empty name, the palette word, two transforms and the ten extra words.
constexpr int32_t kMinBoneBytes = 2 + 4 + 2 * kMatrixBytes + 40;

}  // namespace

int32_t readMeshBone(MeshBone& bone, DataStream& stream) {
  FieldReader r(stream);
  readCutText(r, 2, bone.name);
  r.u32(bone.paletteSlot);
  readMatrix34(r, bone.offset);
  readMatrix34(r, bone.bind);
  for (uint32_t& word : bone.extra) r.u32(word);
  return r.result();
}

int32_t writeMeshBone(const MeshBone& bone, DataStream& stream) {
  FieldWriter w(stream);
  writeCutText(w, 2, bone.name);
  w.u32(bone.paletteSlot);
  writeMatrix34(w, bone.offset);
  writeMatrix34(w, bone.bind);
  for (uint32_t word : bone.extra) w.u32(word);
  return w.result();
}

int32_t readMeshBakedAnimation(MeshBakedAnimation& baked, uint32_t boneCount, DataStream& stream) {
  baked = MeshBakedAnimation();
  FieldReader r(stream);
  float rate = 0.0f;
  uint32_t frames = 0;
  uint32_t matrixCount = 0;
  r.f32(rate).u32(frames).count(matrixCount, kMatrixBytes);
  // The player indexes the list as bone * frames + frame. An element whose
  // other levels of detail are baked stores an empty block for this one.
  const bool empty = frames == 0 && matrixCount == 0;
  r.check(empty || (frames > 0 && uint64_t(boneCount) * frames == matrixCount));
  if (!r) return r.result();
  std::vector<Matrix34> matrices(matrixCount);
  for (Matrix34& m : matrices) readMatrix34(r, m);
  if (!r) return r.result();
  baked.rate = rate;
  baked.frames = frames;
  baked.matrices = std::move(matrices);
  return r.result();
}

int32_t writeMeshBakedAnimation(const MeshBakedAnimation& baked, DataStream& stream) {
  FieldWriter w(stream);
  w.f32(baked.rate).u32(baked.frames).u32(uint32_t(baked.matrices.size()));
  for (const Matrix34& m : baked.matrices) writeMatrix34(w, m);
  return w.result();
}

int32_t readMeshSkinData(ZelkMesh& mesh, DataStream& stream, bool hasBaked) {
  mesh.bones.clear();
  FieldReader r(stream);
  uint32_t boneCount = 0;
  r.count(boneCount, kMinBoneBytes);
  if (!r) return r.result();
  mesh.bones.resize(boneCount);
  for (MeshBone& bone : mesh.bones) {
    r.add(readMeshBone(bone, stream));
    if (!r) return r.result();
  }
  if (mesh.morphChannels) {
    r.add(mesh.morphChannels->read(stream));
  } else {
    // Without the animation's list only an empty one can be taken in.
    int32_t channels = 0;
    r.i32(channels).check(channels == 0);
  }
  if (r && hasBaked) r.add(readMeshBakedAnimation(mesh.baked, boneCount, stream));
  return r.result();
}

int32_t writeMeshSkinData(const ZelkMesh& mesh, DataStream& stream, bool hasBaked) {
  FieldWriter w(stream);
  w.u32(uint32_t(mesh.bones.size()));
  for (const MeshBone& bone : mesh.bones) {
    if (w) w.add(writeMeshBone(bone, stream));
  }
  if (!w) return w.result();
  if (mesh.morphChannels) {
    w.add(mesh.morphChannels->write(stream));
  } else {
    w.i32(0);
  }
  if (w && hasBaked) w.add(writeMeshBakedAnimation(mesh.baked, stream));
  return w.result();
}
