// The particle data's view of interface modules: the module named by the
// particle code opened through the module manager, and its data read as
// the root group's child groups (sorted by name) with their layers (sorted
// by id); an item's texture and frame words come from its main image.
#pragma once

#include "objects/particle_texture_modules.h"

class SFModuleScriptManager;
class SFModuleDataHeader;

class SFModuleParticleTextures : public ParticleTextureModules {
 public:
  explicit SFModuleParticleTextures(SFModuleScriptManager& manager) : m_manager(manager) {}

  bool openModule(const char* name, bool skipFileCheck) override;
  const ParticleModuleData* moduleData(const char* name) override;

 private:
  class DataView : public ParticleModuleData {
   public:
    const SFModuleDataHeader* header = nullptr;

    int32_t groupCount() const override;
    const char* groupName(int32_t group) const override;
    int32_t itemCount(int32_t group) const override;
    const char* itemName(int32_t group, int32_t item) const override;
    const char* itemTexture(int32_t group, int32_t item) const override;
    // The main image's atlas flags and the raw words of its atlas rectangle.
    void itemFrameWords(int32_t group, int32_t item, uint32_t words[5]) const override;
  };

  SFModuleScriptManager& m_manager;
  DataView m_view;
};
