// The viseme pose sets of a mesh's skeleton: per face bone, the bone's local
// pose at the full weight of each of the eight visemes. The model files
// store them as 320-byte records (eight poses of ten floats); the lip-sync
// pose reads them from the bone table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/zelk_anim_data.h"
#include "geometry/mesh_morph_channels.h"

struct VisemePoseSet {
  static constexpr int32_t kVisemes = 8;
  static constexpr int32_t kPoseBytes = 40;
  static constexpr int32_t kBytes = kVisemes * kPoseBytes;

  PoseTransform poses[kVisemes];

  bool operator==(const VisemePoseSet& other) const;
};

// A pose as stored: rotation x, y, z, w, position, scale (ten f32). Each
// takes a FieldReader or a FieldUnpack (reading), a FieldWriter or a
// FieldPack (writing).
template <typename Reader>
Reader& readPoseTransform(Reader& r, PoseTransform& pose) {
  for (float& v : pose.rotation) r.f32(v);
  for (float& v : pose.position) r.f32(v);
  for (float& v : pose.scale) r.f32(v);
  return r;
}

template <typename Writer>
Writer& writePoseTransform(Writer& w, const PoseTransform& pose) {
  for (float v : pose.rotation) w.f32(v);
  for (float v : pose.position) w.f32(v);
  for (float v : pose.scale) w.f32(v);
  return w;
}

class MorphChannelArray : public MeshMorphChannels {
 public:
  static constexpr int32_t kRecordSize = VisemePoseSet::kBytes;
  // More sets than any face carries; a larger count is a broken file.
  static constexpr int32_t kMaxChannels = 4096;

  int32_t count() const override { return int32_t(records.size()); }
  void clear() override;
  // An i32 count, then the sets; the list is emptied first and stays empty
  // when the count is negative, too large or not all there.
  int32_t read(DataStream& stream) override;
  int32_t write(DataStream& stream) const override;

  std::vector<VisemePoseSet> records;
};

// The factory the application hands the meshes.
std::unique_ptr<MeshMorphChannels> createMorphChannelArray();
