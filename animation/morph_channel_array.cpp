// Reading and writing the viseme pose sets of a mesh's skeleton.
#include "animation/morph_channel_array.h"

#include "core/field_io.h"

// Compares, loads and saves the lists of eight-pose viseme sets. Reading and writing share the
// pose field order through the templates in the header, so the stream form stays the same both
// ways. The comparison is exact per float, so a pose holding a NaN is not even equal to itself.
bool VisemePoseSet::operator==(const VisemePoseSet& other) const {
  for (int32_t v = 0; v < kVisemes; ++v) {
    const PoseTransform& a = poses[v];
    const PoseTransform& b = other.poses[v];
    for (int k = 0; k < 4; ++k) {
      if (a.rotation[k] != b.rotation[k]) return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (a.position[k] != b.position[k] || a.scale[k] != b.scale[k]) return false;
    }
  }
  return true;
}

void MorphChannelArray::clear() {
  records.clear();
  records.shrink_to_fit();
}

int32_t MorphChannelArray::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  int32_t n = 0;
  r.i32(n).check(n >= 0 && n <= kMaxChannels);
  // Checked before the vector is sized, so a bad count cannot cause a large allocation: 2 sets
  // need 640 bytes still in the stream.
  if (r) r.check(int64_t(n) * kRecordSize <= int64_t(r.remaining()));
  if (!r) return r.result();
  // Sets are read into a local and moved over only when complete, so a stream that breaks off
  // midway leaves the list empty rather than half filled.
  std::vector<VisemePoseSet> read(static_cast<size_t>(n));
  for (VisemePoseSet& set : read) {
    for (PoseTransform& pose : set.poses) readPoseTransform(r, pose);
  }
  if (!r) return r.result();
  records = std::move(read);
  return r.result();
}

int32_t MorphChannelArray::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(count());
  for (const VisemePoseSet& set : records) {
    for (const PoseTransform& pose : set.poses) writePoseTransform(w, pose);
  }
  return w.result();
}

std::unique_ptr<MeshMorphChannels> createMorphChannelArray() { return std::make_unique<MorphChannelArray>(); }
