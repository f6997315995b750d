/*
 * Fills the global service records and factory hooks through which the subsystems reach the
 * application, and empties them again at the end. The constructor hands the pointers of its
 * Context to some records directly and calls one connect function for each remaining group; the
 * destructor puts empty values back into the same places. The resource services are the exception:
 * their record outlives the object and has its own static reset.
 */
#include "app/application_connections.h"

#include "animation/morph_channel_array.h"
#include "app/game_core_connections.h"
#include "app/input_connections.h"
#include "app/module_connections.h"
#include "app/save_game_connections.h"
#include "app/script_class_registrar.h"
#include "app/script_connections.h"
#include "app/video_connections.h"
#include "app/wiring_check.h"
#include "app/world_connections.h"
#include "geometry/mesh_morph_channels.h"
#include "geometry/model_files.h"
#include "render/render_resource_kinds.h"
#include "geometry/zelk_model_sprite.h"
#include "input/input_services.h"
#include "render/render_list_services.h"
#include "render/resource_services.h"
#include "script/script_engine.h"
#include "sound/sound_system.h"
#include "world/save_game.h"
#include "script/script_services.h"

ApplicationConnections::ApplicationConnections(const Context& context) {
  scriptServices() = ScriptServices{context.script, context.gameCore};
  connectVideoServices();
  resourceServices() = ResourceServices{context.resources, context.gameCore};
  renderListServices().sound = context.sound;
  // The world side comes with the scenes; until then the input sees none.
  inputServices() = InputServices{context.input, nullptr};
  connectInputServices();
  connectScriptServices();
  connectWorldServices();
  connectModuleServices();
  connectGameCoreServices();
  connectSaveGameBody();
  // Context::scriptEngine must be set although it defaults to null: it is dereferenced here
  // without a test, while the other pointers are merely handed on.
  context.scriptEngine->bindings().setRegistrations(scriptClassRegistrations());
  watchRegistrarSteps(context.scriptEngine->bindings());
  setMeshMorphChannelsFactory(&createMorphChannelArray);
  installModelHeaderReader();
  installSpriteHeaderReader();
}

ApplicationConnections::~ApplicationConnections() {
  scriptServices() = ScriptServices{};
  setMeshMorphChannelsFactory(nullptr);
  ZelkModelData::headerReader() = nullptr;
  ZelkSpriteData::headerReader() = nullptr;
  disconnectVideoServices();
  disconnectInputServices();
  disconnectScriptServices();
  disconnectWorldServices();
  disconnectModuleServices();
  disconnectGameCoreServices();
  disconnectSaveGameBody();
  inputServices() = InputServices{};
  renderListServices().sound = nullptr;
}

// Being static, this can run after the ApplicationConnections object itself has been destroyed.
void ApplicationConnections::disconnectResourceServices() { resourceServices() = ResourceServices{}; }
