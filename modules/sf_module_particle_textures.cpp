// Module data handed to the particle frame resolution through its service.
#include "modules/sf_module_particle_textures.h"

#include <cstring>

#include "modules/sf_module_script_manager.h"

bool SFModuleParticleTextures::openModule(const char* name, bool skipFileCheck) {
  return m_manager.open(name, skipFileCheck) != nullptr;
}

const ParticleModuleData* SFModuleParticleTextures::moduleData(const char* name) {
  const SFModule* module = m_manager.find(name);
  if (!module || !module->data()) return nullptr;
  m_view.header = module->data();
  return &m_view;
}

int32_t SFModuleParticleTextures::DataView::groupCount() const {
  return int32_t(header->groups.size());
}

const char* SFModuleParticleTextures::DataView::groupName(int32_t group) const {
  return header->groups[size_t(group)].name.c_str();
}

int32_t SFModuleParticleTextures::DataView::itemCount(int32_t group) const {
  return int32_t(header->groups[size_t(group)].items.size());
}

const char* SFModuleParticleTextures::DataView::itemName(int32_t group, int32_t item) const {
  return header->groups[size_t(group)].items[size_t(item)].name.c_str();
}

const char* SFModuleParticleTextures::DataView::itemTexture(int32_t group, int32_t item) const {
  return header->groups[size_t(group)].items[size_t(item)].textureName.c_str();
}

void SFModuleParticleTextures::DataView::itemFrameWords(int32_t group, int32_t item,
                                                         uint32_t words[5]) const {
  std::memcpy(words, header->groups[size_t(group)].items[size_t(item)].frameWords,
              5 * sizeof(uint32_t));
}
