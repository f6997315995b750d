// Module data handed to the particle frame resolution through its service.
#include "modules/sf_module_particle_textures.h"

#include <cstring>

#include "modules/sf_module_script_manager.h"

namespace {

// Answers the particle code's queries about a module by group and item index. openModule opens it
// through the manager, moduleData then points the one view held here at the module's data header,
// and the view's methods walk from the header's root to a child group and its layers on each call.
// Indices go straight into the arrays, so callers must keep them from 0 to below groupCount and
// itemCount.
const SFModuleDataGroup& sfParticleGroup(const SFModuleDataHeader& header, int32_t group) {
  return *header.root->children[size_t(group)];
}

const ZelkSFLayer& sfParticleLayer(const SFModuleDataHeader& header, int32_t group,
                                   int32_t item) {
  return *sfParticleGroup(header, group).layers[size_t(item)];
}

}  // namespace

bool SFModuleParticleTextures::openModule(const char* name, bool skipFileCheck) {
  return m_manager.open(name, skipFileCheck) != nullptr;
}

const ParticleModuleData* SFModuleParticleTextures::moduleData(const char* name) {
  const SFModule* module = m_manager.find(name);
  if (!module || !module->data()) return nullptr;
  // The single view is aimed anew, so a pointer returned by an earlier call reads this module's
  // data from now on.
  m_view.header = module->data();
  return &m_view;
}

int32_t SFModuleParticleTextures::DataView::groupCount() const {
  return int32_t(header->root->children.size());
}

const char* SFModuleParticleTextures::DataView::groupName(int32_t group) const {
  return sfParticleGroup(*header, group).name.c_str();
}

int32_t SFModuleParticleTextures::DataView::itemCount(int32_t group) const {
  return int32_t(sfParticleGroup(*header, group).layers.size());
}

const char* SFModuleParticleTextures::DataView::itemName(int32_t group, int32_t item) const {
  return sfParticleLayer(*header, group, item).id.c_str();
}

const char* SFModuleParticleTextures::DataView::itemTexture(int32_t group, int32_t item) const {
  return sfParticleLayer(*header, group, item).mainImage.texture.c_str();
}

void SFModuleParticleTextures::DataView::itemFrameWords(int32_t group, int32_t item,
                                                         uint32_t words[5]) const {
  const SFLayerImage& image = sfParticleLayer(*header, group, item).mainImage;
  words[0] = image.atlasFlags;
  // The four atlas values are copied bit for bit into words 1 to 4, without conversion.
  std::memcpy(words + 1, image.atlas, 4 * sizeof(uint32_t));
}
