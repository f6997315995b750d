// The wiring check's slots and how each tells whether it is connected: the
// getters of the service slots, compared with null or with the slot's
// unconnected default.
#include "app/wiring_check.h"

#include <map>

#include "animation/animation_sequence.h"
#include "app/config_pass.h"
#include "camera/scene_camera_host.h"
#include "core/log.h"
#include "geometry/mesh_morph_channels.h"
#include "geometry/pose_world.h"
#include "geometry/zelk_model.h"
#include "input/input_services.h"
#include "input/input_system.h"
#include "logic/dialog_world.h"
#include "modules/sf_module_script_manager.h"
#include "objects/light_services.h"
#include "objects/model_services.h"
#include "objects/object_loading_services.h"
#include "objects/particle_texture_modules.h"
#include "objects/path_grid_service.h"
#include "objects/sprite_services.h"
#include "objects/world_effects.h"
#include "objects/world_ray_test.h"
#include "render/device_loss_services.h"
#include "render/dx_texture_handler.h"
#include "render/element_scene_services.h"
#include "render/render_core.h"
#include "render/render_list_services.h"
#include "render/render_resource_kinds.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "render/resource_services.h"
#include "render/texture_slot.h"
#include "render/video_services.h"
#include "render/world_data_kinds.h"
#include "script/script_bindings.h"
#include "script/script_services.h"
#include "script/script_world_services.h"
#include "script/timer_core.h"
#include "sound/sound_script_classes.h"
#include "ui/still_frame_module_scripts.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"
#include "world/game_core_services.h"
#include "world/save_game_services.h"
#include "world/scene_companion_trail.h"
#include "world/scene_grid_service.h"
#include "world/scene_services.h"

extern "C" {
#include <lua.h>
}

namespace {

// What each registrar step leaves in the state: its classes and globals
// (the binding layer publishes a class as a global of its name).
struct WiringRegistrarStep {
  // The key that ties a registrar's step to its expectations; it must equal the number the
  // bindings pass to the step check, or the step is reported as not run.
  int step;
  const char* name;
  // Names are looked up one by one as Lua globals, and the order here is the order in which
  // missing ones are reported.
  std::vector<const char*> names;
};

// The table is built on the first call and shared afterwards. A registrar that gains or loses a
// global needs its row changed here: a name left out is never checked, and a stale one is reported
// at each registration.
const std::vector<WiringRegistrarStep>& wiringRegistrarSteps() {
  static const std::vector<WiringRegistrarStep> steps = {
      {2, "World", {"World", "Time", "world", "onAction"}},
      {3, "ScreenActions", {"ScreenActions", "actions"}},
      {4, "DialogDataManager", {"DialogDataManager", "dlg"}},
      {5, "Dialog", {"Dialog"}},
      {6, "Particle", {"Particle"}},
      {7, "StillFrame", {"StillFrame", "UnicodeEdit", "Texture", "stillframe"}},
      {8, "Timer", {"TimerCoreAPI", "TimerAPI", "Timer", "timersAPI"}},
      {9,
       "Input",
       {"InputButtonValue", "InputCore", "InputSetup", "InputCursor", "InputButton", "input"}},
      {10, "Game", {"Game", "game"}},
      {11, "GameSetup", {"GameSetup", "setup"}},
      {12, "Quest", {"quest"}},
      {13, "Variable", {"Variable", "globals", "locales"}},
      {14, "Object", {"Object"}},
      {15, "Sprite", {"Sprite"}},
      {16, "Light", {"Light"}},
      {17, "Controller", {"Controller"}},
      {18, "Color", {"Color"}},
      {19, "Sound", {"SoundManager", "Sound", "soundManager"}},
      {20, "Blender", {"Blender"}},
      {21, "SFModule", {"SFModuleManager", "SFModule", "SFLayer", "sfmanager"}},
      {22, "Trigger", {"Trigger", "trigger"}},
      {23, "Animations", {"animations"}},
      {24, "Morph", {"Morph", "morphs"}},
      {25, "IntersectionHelper", {"IntersectionHelper", "intersect"}},
  };
  return steps;
}

// What the watch saw of the last registration: each step that ran, with
// the names it left missing.
struct WiringRegistrarRun {
  // Starts at 0, below the table's lowest step of 2, so the first step of a fresh run is taken as
  // a continuation and not as a restart.
  int lastStep = 0;
  // An entry with an empty list means the step ran and left everything it should; no entry at all
  // means it did not run. unwiredSlots relies on that difference.
  std::map<int, std::vector<std::string>> missing;
};

// Holds the one record that the step check writes and unwiredSlots reads. It is a single record
// for the program, so registering a second Lua state replaces the first state's results.
WiringRegistrarRun& wiringRegistrarRun() {
  static WiringRegistrarRun run;
  return run;
}

// Called after each registrar step. Steps must arrive in rising order within a registration: after
// 2 to 25, another 2 is not above 25 and clears the record. For the same reason a 5 that came
// after a 7 would discard steps 2 to 7, and they would then be reported as not run.
void wiringRecordStep(int step, lua_State* state) {
  WiringRegistrarRun& run = wiringRegistrarRun();
  // A step that is not after the last one seen begins a new registration.
  if (step <= run.lastStep) run = WiringRegistrarRun();
  run.lastStep = step;
  // Stored even when nothing is missing, since the entry itself is the proof that the step ran. A
  // step without a row in the table also gets an empty entry, which the report does not look at.
  run.missing[step] = missingRegistrarNames(step, state);
}

std::string wiringJoined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // The separator goes in only once there is text before it, so one name stands alone, two
    // become "Sprite, Light" and an empty list gives an empty string.
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// One slot with the test of its connection.
struct WiringSlot {
  // The text that the report prints for the slot, kept equal to its name in the code so that a
  // search for it leads to the declaration.
  const char* name;
  // A plain function pointer, so a test cannot capture anything and must read the slot's current
  // state through its getter. A test that goes through a global subsystem has to check that global
  // first, as the render core and input tests do.
  bool (*connected)();
};

// Makes one plain function for each world-data kind, so the table can hold its address like any
// other test.
template <typename T>
bool wiringWorldReader() {
  return WorldDataReader<T>::installed() != nullptr;
}

// The same for resource kinds, whose reader of the file header is held by the resource's class and
// not by a world-data reader.
template <typename T>
bool wiringHeaderReader() {
  return SeamResource<T>::headerReader() != nullptr;
}

// The slots in the order of the report.
const WiringSlot kWiringSlots[] = {
    // The world-data kinds (the sky reads its own file) and the resource
    // kinds whose headers come from files.
    {"WorldDataReader<SceneDataBase>", wiringWorldReader<SceneDataBase>},
    {"WorldDataReader<ZelkSceneActionData>", wiringWorldReader<ZelkSceneActionData>},
    {"ZelkSceneActionData::maker", [] { return ZelkSceneActionData::maker() != nullptr; }},
    {"WorldDataReader<ZelkRainMapData>", wiringWorldReader<ZelkRainMapData>},
    {"WorldDataReader<WaypointDataInstance>", wiringWorldReader<WaypointDataInstance>},
    {"ZelkModelData::headerReader", wiringHeaderReader<ZelkModelData>},
    {"ZelkSpriteData::headerReader", wiringHeaderReader<ZelkSpriteData>},
    {"ParticleDataResource::headerReader", wiringHeaderReader<ParticleDataResource>},
    {"ZelkFontHandler::headerReader", wiringHeaderReader<ZelkFontHandler>},
    // The scenes' factories and makers.
    {"SceneCameraFactory", [] { return sceneCameraFactory() != nullptr; }},
    {"SceneControllerRecordFactory", [] { return sceneControllerRecordFactory() != nullptr; }},
    {"SceneCompanionTrailFactory", [] { return sceneCompanionTrailFactory() != nullptr; }},
    {"SceneSoundMaker", [] { return sceneSoundMaker() != nullptr; }},
    {"SceneDialogMaker", [] { return sceneDialogMaker() != nullptr; }},
    {"SceneReleaseService", [] { return sceneReleaseService() != nullptr; }},
    {"SceneMainCharacterInput", [] { return sceneMainCharacterInput() != nullptr; }},
    {"SceneRayCaster", [] { return sceneRayCasterConnected(); }},
    {"SceneDataManagers::sky", [] { return sceneDataManagers().sky != nullptr; }},
    {"SceneDataManagers::actions", [] { return sceneDataManagers().actions != nullptr; }},
    {"SceneDataManagers::rain", [] { return sceneDataManagers().rain != nullptr; }},
    {"SceneCameraHost", [] { return sceneCameraHostConnected(); }},
    {"SceneGridService", [] { return sceneGridService() != nullptr; }},
    {"SpriteWorldService", [] { return spriteWorldService() != nullptr; }},
    {"PoseWorld", [] { return poseWorldConnected(); }},
    {"ModelAnimationFactory", [] { return modelAnimationFactory() != nullptr; }},
    {"ModelControllerFactory", [] { return modelControllerFactory() != nullptr; }},
    {"MorphPlayerFactory", [] { return morphPlayerFactory() != nullptr; }},
    {"MorphPlayerLoader", [] { return morphPlayerLoader() != nullptr; }},
    {"MeshMorphChannelsFactory", [] { return meshMorphChannelsFactory() != nullptr; }},
    {"ZelkModelMaker", [] { return gridModelMaker() != nullptr; }},
    {"PathGridService", [] { return pathGridService() != nullptr; }},
    {"AnimationDataLookup", [] { return animationDataLookup() != nullptr; }},
    // The services.
    {"ObjectServices::loading", [] { return objectServices().loading != nullptr; }},
    {"LightServices::application", [] { return lightServices().application != nullptr; }},
    {"WorldEffects", [] { return worldEffectsConnected(); }},
    {"WorldRayTest", [] { return connectedWorldRayTest() != nullptr; }},
    {"DialogWorld", [] { return dialogWorldConnected(); }},
    {"SoundSceneFacade", [] { return soundSceneFacade() != nullptr; }},
    {"ScriptServices::application", [] { return scriptServices().application != nullptr; }},
    {"ScriptServices::gameCore", [] { return scriptServices().gameCore != nullptr; }},
    {"ScriptWorldServices::facade", [] { return scriptWorldServices().facade != nullptr; }},
    {"ScriptWorldServices::application",
     [] { return scriptWorldServices().application != nullptr; }},
    {"ScriptWorldServices::cameraRig", [] { return scriptWorldServices().cameraRig != nullptr; }},
    {"ScriptWorldServices::interfaceItems",
     [] { return scriptWorldServices().interfaceItems != nullptr; }},
    {"SceneTimersLookup", [] { return sceneTimersLookup() != nullptr; }},
    {"VideoServices::window", [] { return videoServices().window != nullptr; }},
    {"VideoServices::options", [] { return videoServices().options != nullptr; }},
    {"VideoServices::gameCore", [] { return videoServices().gameCore != nullptr; }},
    {"VideoServices::camera", [] { return videoServices().camera != nullptr; }},
    {"VideoServices::application", [] { return videoServices().application != nullptr; }},
    {"RenderCoreServices::scene", [] { return renderCoreServices().scene != nullptr; }},
    {"RenderCoreServices::application", [] { return renderCoreServices().application != nullptr; }},
    {"RenderListServices::sound", [] { return renderListServices().sound != nullptr; }},
    {"RenderListServices::core", [] { return renderListServices().core != nullptr; }},
    {"ResourceServices::application", [] { return resourceServices().application != nullptr; }},
    {"ResourceServices::gameCore", [] { return resourceServices().gameCore != nullptr; }},
    {"RenderDeviceLossService", [] { return renderDeviceLossService() != nullptr; }},
    {"TextureHandlerServices", [] { return textureHandlerServices() != nullptr; }},
    {"TextureSlotServices", [] { return textureSlotServices() != nullptr; }},
    {"ElementSceneService", [] { return elementSceneService() != nullptr; }},
    {"RenderCore::stillFrame", [] { return g_renderCore && g_renderCore->stillFrame; }},
    {"StillFrameUiServices", [] { return stillFrameUiServices() != nullptr; }},
    {"StillFrameMakers::modules", [] { return bool(stillFrameMakers().modules); }},
    {"StillFrameModuleScripts", [] { return stillFrameModuleScripts() != nullptr; }},
    {"ParticleTextureModules", [] { return particleTextureModules() != nullptr; }},
    {"g_sfModules", [] { return g_sfModules != nullptr; }},
    {"InputServices::application", [] { return inputServices().application != nullptr; }},
    {"InputServices::world", [] { return inputServices().world != nullptr; }},
    {"InputSystem::window", [] { return g_input && g_input->window(); }},
    {"InputSystem::itemRegistry", [] { return g_input && g_input->itemRegistry(); }},
    {"GameCoreServices::frame", [] { return gameCoreServices().frame != nullptr; }},
    {"GameCoreServices::subsystems", [] { return gameCoreServices().subsystems != nullptr; }},
    {"SaveGameBodyService", [] { return saveGameBodyService() != nullptr; }},
};

}  // namespace

std::vector<std::string> missingRegistrarNames(int step, lua_State* state) {
  std::vector<std::string> missing;
  // A null state gives an empty list, the same answer as for a complete step, so a caller that has
  // to tell the two apart must check the state itself.
  if (!state) return missing;
  for (const WiringRegistrarStep& expected : wiringRegistrarSteps()) {
    // The whole table is searched and no match is an error: step 1, for instance, has no row and
    // so yields nothing.
    if (expected.step != step) continue;
    for (const char* name : expected.names) {
      lua_getglobal(state, name);
      // Only nil counts as missing; a global holding any other value, even false, passes. The kind
      // of value is not checked, so a plain table would do where a class is expected.
      if (lua_isnil(state, -1)) missing.push_back(name);
      // Takes off the value that lua_getglobal pushed, so the stack is as high after each name as
      // before it. The registrars' own stack use would be upset if these values piled up.
      lua_pop(state, 1);
    }
  }
  return missing;
}

// Has to be called before the registration it is meant to watch. It also forgets the results of
// the former one, so until a registration runs every step in the table is reported as not run.
void watchRegistrarSteps(ScriptBindings& bindings) {
  wiringRegistrarRun() = WiringRegistrarRun();
  // The check captures nothing and keeps its results in the shared record, so it does not depend
  // on the lifetime of this call. The step's name is ignored because the table supplies its own.
  bindings.setStepCheck(
      [](int step, const char*, lua_State* state) { wiringRecordStep(step, state); });
}

// Gathers the report from two kinds of evidence: readers and service slots are tested at the
// moment of the call, while the registrar steps come from the record of the last registration. A
// Lua global set or removed after its step ran therefore does not change the result.
std::vector<std::string> unwiredSlots() {
  std::vector<std::string> slots = unconnectedSettingsReaders();
  for (const std::string& name : unconnectedRenderSettingsReaders()) slots.push_back(name);

  const WiringRegistrarRun& run = wiringRegistrarRun();
  for (const WiringRegistrarStep& expected : wiringRegistrarSteps()) {
    // Looked up with find and not with [], which would add an empty entry and make a step that
    // never ran look complete.
    auto seen = run.missing.find(expected.step);
    if (seen == run.missing.end()) {
      slots.push_back(std::string(expected.name) + ": not run");
    } else if (!seen->second.empty()) {
      // For example, if step 13 left only locales unset, the line is "Variable: locales". A step
      // whose list is empty adds nothing.
      slots.push_back(std::string(expected.name) + ": " + wiringJoined(seen->second));
    }
  }

  for (const WiringSlot& slot : kWiringSlots) {
    // A missing subsystem shows up through its slots: with g_input null, both InputSystem::window
    // and InputSystem::itemRegistry are listed.
    if (!slot.connected()) slots.push_back(slot.name);
  }
  return slots;
}

// The list is taken once, so the number returned matches the errors logged; 0 means that every
// check passed. Nothing is stopped here: what to do about a count above 0 is left to the caller.
int reportUnwiredSlots() {
  const std::vector<std::string> slots = unwiredSlots();
  for (const std::string& slot : slots) logError("Not wired: [%s]", slot.c_str());
  return int(slots.size());
}
