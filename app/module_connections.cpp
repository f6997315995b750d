// The module manager's life with the application, and the services that
// reach it from earlier subsystems.
#include "app/module_connections.h"

#include <memory>

#include "modules/sf_module_particle_textures.h"
#include "modules/sf_module_script_manager.h"
#include "objects/zelk_particle_data.h"

namespace {

std::unique_ptr<SFModuleScriptManager> g_moduleManager;
std::unique_ptr<SFModuleParticleTextures> g_particleTextures;

}  // namespace

void connectModuleServices() {
  g_moduleManager = std::make_unique<SFModuleScriptManager>();
  g_sfModules = g_moduleManager.get();
  g_particleTextures = std::make_unique<SFModuleParticleTextures>(*g_moduleManager);
  particleTextureModules() = g_particleTextures.get();
  installParticleDataReader(true);
}

void disconnectModuleServices() {
  installParticleDataReader(false);
  if (particleTextureModules() == g_particleTextures.get()) particleTextureModules() = nullptr;
  g_particleTextures.reset();
  if (g_sfModules == g_moduleManager.get()) g_sfModules = nullptr;
  g_moduleManager.reset();
}
