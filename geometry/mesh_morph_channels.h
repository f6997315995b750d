// The morph channels a mesh's skin carries. Their meaning belongs to the
// animation, which implements this and hands the application a factory; a
// mesh made while no factory is connected has no morph channels.
#pragma once

#include <cstdint>
#include <memory>

class DataStream;

class MeshMorphChannels {
 public:
  virtual ~MeshMorphChannels() = default;
  virtual int32_t count() const = 0;
  virtual void clear() = 0;
  // The stored list (an i32 count, then the records), replacing what was
  // held: bytes read or a negative error.
  virtual int32_t read(DataStream& stream) = 0;
  virtual int32_t write(DataStream& stream) const = 0;
};

using MeshMorphChannelsFactory = std::unique_ptr<MeshMorphChannels> (*)();

// Null disconnects.
void setMeshMorphChannelsFactory(MeshMorphChannelsFactory factory);
MeshMorphChannelsFactory meshMorphChannelsFactory();
// A new empty list, or none without a factory.
std::unique_ptr<MeshMorphChannels> createMeshMorphChannels();
