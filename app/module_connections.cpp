// The module manager's life with the interface system that owns it, and the
// services that reach it from earlier subsystems.
#include "app/module_connections.h"

#include <memory>

#include "modules/sf_module_item_scripts.h"
#include "modules/sf_module_particle_textures.h"
#include "modules/sf_module_script_manager.h"
#include "objects/zelk_particle_data.h"
#include "render/font_resource.h"
#include "render/render_settings.h"
#include "ui/still_frame_system.h"

namespace {

// Without an interface system (no render core) the application holds the
// manager itself.
std::unique_ptr<SFModuleScriptManager> g_moduleManager;
std::unique_ptr<SFModuleParticleTextures> g_particleTextures;

SFModuleScriptManager* systemModuleManager() {
  StillFrameSystem* system = stillFrameSystem();
  return system ? dynamic_cast<SFModuleScriptManager*>(&system->modules()) : nullptr;
}

}  // namespace

std::unique_ptr<StillFrameModules> makeModuleManager() {
  return std::make_unique<SFModuleScriptManager>();
}

void connectModuleServices() {
  g_sfModules = systemModuleManager();
  if (!g_sfModules) {
    g_moduleManager = std::make_unique<SFModuleScriptManager>();
    g_sfModules = g_moduleManager.get();
  }
  g_particleTextures = std::make_unique<SFModuleParticleTextures>(*g_sfModules);
  particleTextureModules() = g_particleTextures.get();
  installParticleDataReader(true);
  installFontHeaderReader();
  connectSfModuleSettingsReader();
  connectSfModuleItemScripts();
}

void disconnectModuleServices() {
  disconnectSfModuleItemScripts();
  connectRenderSettingsReader("readSfModuleSettings", nullptr);
  installParticleDataReader(false);
  uninstallFontHeaderReader();
  if (particleTextureModules() == g_particleTextures.get()) particleTextureModules() = nullptr;
  g_particleTextures.reset();
  g_sfModules = nullptr;
  g_moduleManager.reset();
}
