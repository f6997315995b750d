// The factory through which meshes get their morph channel lists.
#include "geometry/mesh_morph_channels.h"

namespace {

MeshMorphChannelsFactory& factorySlot() {
  static MeshMorphChannelsFactory factory = nullptr;
  return factory;
}

}  // namespace

void setMeshMorphChannelsFactory(MeshMorphChannelsFactory factory) { factorySlot() = factory; }
MeshMorphChannelsFactory meshMorphChannelsFactory() { return factorySlot(); }

std::unique_ptr<MeshMorphChannels> createMeshMorphChannels() {
  MeshMorphChannelsFactory factory = factorySlot();
  return factory ? factory() : nullptr;
}
