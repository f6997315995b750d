// The morph channels of a mesh's skin, kept as the raw 320-byte records the
// model files hold until the facial animation gives them meaning.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/mesh_morph_channels.h"

class MorphChannelArray : public MeshMorphChannels {
 public:
  static constexpr int32_t kRecordSize = 320;
  // More channels than any face carries; a larger count is a broken file.
  static constexpr int32_t kMaxChannels = 4096;
  using Record = std::array<uint8_t, kRecordSize>;

  int32_t count() const override { return int32_t(records.size()); }
  void clear() override;
  // An i32 count, then the records; the list is emptied first and stays
  // empty when the count is negative, too large or not all there.
  int32_t read(DataStream& stream) override;
  int32_t write(DataStream& stream) const override;

  std::vector<Record> records;
};

// The factory the application hands the meshes.
std::unique_ptr<MeshMorphChannels> createMorphChannelArray();
