/*
 * Builds the table through which a new Lua state gets its script classes. Each entry joins a
 * number and a class name to a function that takes the state and the ScriptBindings and calls one
 * subsystem's registration. Building the table registers nothing; that happens when the caller
 * runs the entries. Some registrations receive the object behind their script global from the
 * bindings, while the input, script variable and still frame systems are looked up when their
 * entry runs and passed over if absent.
 */
#include "app/script_class_registrar.h"

#include "animation/animation_data_manager_script.h"
#include "animation/animations_script.h"
#include "animation/morph_script.h"
#include "app/game_script.h"
#include "app/game_setup.h"
#include "app/screen_actions_script.h"
#include "characters/controller_script.h"
#include "input/input_system.h"
#include "logic/dialog_script_classes.h"
#include "logic/quest_script_class.h"
#include "modules/sf_module_script_class.h"
#include "objects/intersection_helper.h"
#include "objects/intersection_script.h"
#include "objects/light_script.h"
#include "objects/model_script.h"
#include "objects/particle_script.h"
#include "objects/sprite_script.h"
#include "script/blender_script.h"
#include "script/color_script.h"
#include "script/script_variables.h"
#include "script/script_world.h"
#include "script/timer_core.h"
#include "sound/sound_script_classes.h"
#include "ui/still_frame_system.h"
#include "world/scene_trigger_script.h"

namespace {

// Registrations that reach the interface's and the modules' libraries through
// the services they connect, each in its step's place in the order.
// "StillFrame", "UnicodeEdit", "Texture" and their globals: the interface's.
void registerStillFrameScript(lua_State* state) {
  // The system is asked for when the step runs, not when the list is built. Without one the step
  // does nothing, and the steps after it are not affected.
  if (StillFrameSystem* system = stillFrameSystem()) system->registerScriptClasses(state);
}
// "SFModule", "SFLayer", "SFModuleManager" and the global "sfmanager".
void registerModuleScript(lua_State* state) { registerSfModuleScriptClass(state); }

}  // namespace

// The numbers run from 2 to 25 in the order of the entries, so a new registration needs a place
// and a number that agree. The functions capture nothing and get the state and bindings as
// arguments, so one list can serve several Lua states.
std::vector<ScriptClassRegistration> scriptClassRegistrations() {
  return {
      // The S_EVENT globals come first: every later registration may use them.
      {2, "World",
       [](lua_State* state, ScriptBindings& bindings) {
         registerWorldScriptClasses(state, bindings.world());
       }},
      {3, "ScreenActions",
       [](lua_State* state, ScriptBindings& bindings) {
         // The object with the selected layer's name belongs to the bindings and is passed by
         // reference. The script global points at it, so the bindings must live as long as scripts
         // use that global.
         registerScreenActionsScriptClass(state, bindings.member<ScreenActionScript>());
       }},
      {4, "DialogDataManager",
       [](lua_State* state, ScriptBindings&) { registerDialogDataManagerScriptClass(state); }},
      {5, "Dialog", [](lua_State* state, ScriptBindings&) { registerDialogScriptClass(state); }},
      {6, "Particle", [](lua_State* state, ScriptBindings&) { registerParticleScript(state); }},
      {7, "StillFrame", [](lua_State* state, ScriptBindings&) { registerStillFrameScript(state); }},
      {8, "Timer", [](lua_State* state, ScriptBindings&) { registerTimerScriptClasses(state); }},
      {9, "Input",
       [](lua_State* state, ScriptBindings&) {
         // Tested when the entry runs: g_input must be set by then, or this state goes without the
         // input registration.
         if (g_input) g_input->registerScript(state);
       }},
      {10, "Game", [](lua_State* state, ScriptBindings&) { registerGameScriptClass(state); }},
      {11, "GameSetup",
       [](lua_State* state, ScriptBindings&) { GameSetup::registerScript(state); }},
      {12, "Quest", [](lua_State* state, ScriptBindings&) { registerQuestScriptClass(state); }},
      {13, "Variable",
       [](lua_State* state, ScriptBindings&) {
         // The same condition as for the input: a state set up before g_scriptVariables exists
         // does not get this registration later by itself.
         if (g_scriptVariables) g_scriptVariables->registerScript(state);
       }},
      {14, "Object", [](lua_State* state, ScriptBindings&) { registerModelScript(state); }},
      {15, "Sprite", [](lua_State* state, ScriptBindings&) { registerSpriteScript(state); }},
      {16, "Light", [](lua_State* state, ScriptBindings&) { registerLightScript(state); }},
      {17, "Controller",
       [](lua_State* state, ScriptBindings&) { registerControllerScript(state); }},
      {18, "Color", [](lua_State* state, ScriptBindings&) { registerColor(state); }},
      {19, "Sound", [](lua_State* state, ScriptBindings&) { registerSoundScriptClasses(state); }},
      {20, "Blender", [](lua_State* state, ScriptBindings&) { registerBlender(state); }},
      {21, "SFModule", [](lua_State* state, ScriptBindings&) { registerModuleScript(state); }},
      {22, "Trigger",
       [](lua_State* state, ScriptBindings& bindings) {
         registerTriggerScriptClass(state, bindings.triggers());
       }},
      {23, "Animations",
       [](lua_State* state, ScriptBindings& bindings) {
         registerAnimationsScript(state, bindings.member<AnimationDataManagerScript>());
       }},
      {24, "Morph",
       [](lua_State* state, ScriptBindings& bindings) {
         registerMorphScript(state, bindings.member<MorphScript>());
       }},
      {25, "IntersectionHelper",
       [](lua_State* state, ScriptBindings& bindings) {
         registerIntersectionScript(state, bindings.member<IntersectionHelper>());
       }},
  };
}
