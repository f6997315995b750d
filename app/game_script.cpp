// Script class "Game", bound over the game core (SaveGame), and its single
// instance, the global "game": the scene and save-game entry points, the
// progress events' names, and what the scripts need around them (registry
// numbers, configuration values, the export and tools files, resource lists
// and loose INI files).
#include "app/game_script.h"

#include <string>

#include "app/application.h"
#include "app/game_stores.h"
#include "core/config_store.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/missing_resources.h"
#include "core/text_lines.h"
#include "files/file_database.h"
#include "input/input_system.h"
#include "script/lua_binding.h"
#include "script/variable_binding.h"
#include "script/variable_handle.h"
#include "world/game_ini_keys.h"
#include "world/save_game.h"

namespace {

using luabind::object;

const char* text(const char* s) { return s ? s : ""; }

const char* gameClassOf(const SaveGame&) { return "Game"; }

bool refresh(SaveGame&) { return true; }

// A camera command with a frame that keeps the clocks' current deltas.
bool camera(SaveGame&, const char* command) {
  if (!g_app) return false;
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return g_app->cameras.runCameraCommand(text(command), frame, nullptr);
}

bool load(SaveGame& game, const char* name) { return game.requestLoadScene(name); }

bool restore(SaveGame& game, const char* name) { return game.restoreGame(text(name)); }

int runningState(const SaveGame& game) { return int(game.isRunning()); }
// Whether the run refused the content file of that name ("game.ms4") as
// damaged, so that a script can tell a damaged file from a missing one.
bool refusedAsDamaged(const SaveGame&, const char* file) {
  return file && isDamagedResource(file);
}

bool saveUntitled(SaveGame& game, const char* name) { return game.saveGame(text(name), nullptr); }

// The title is a script variable; nil stands for none. Anything else, or a
// variable whose cell is gone, refuses the save rather than pass for "no
// title" and save under the bare name.
bool saveTitled(SaveGame& game, const char* name, const object& title) {
  if (luabind::type(title) == LUA_TNIL) return game.saveGame(text(name), nullptr);
  const ScriptVariable* cell = variableOf(title);
  if (!cell) return logError("Can't save game [%s]: the title is not a valid variable", text(name));
  return game.saveGame(text(name), cell);
}

bool buildScreenShot(SaveGame& game) { return game.prepareScreenShot(); }

bool deleteSave(SaveGame& game, const char* name) { return game.deleteSave(text(name)); }

bool gameOver(SaveGame& game) { return game.gameOver(); }

int getRegistry(SaveGame&, const char* keyPath, const char* valueName, int def) {
  return readRegistryNumber(text(keyPath), text(valueName), def);
}

bool setRegistry(SaveGame&, const char* keyPath, const char* valueName, int value) {
  return writeRegistryNumber(text(keyPath), text(valueName), value);
}

bool isGameMode(SaveGame&) { return !g_input || g_input->virtualDevices().mode == 0; }

bool isReleaseMode(SaveGame&) { return true; }

// The names of the extension's resources in the file database's order:
// loose files first, then the packages. An empty mask is no group.
object enumResources(lua_State* state, SaveGame&, const char* extension, const char* mask) {
  object table = luabind::newtable(state);
  if (!g_fileDatabase) return table;
  const char* group = mask && *mask ? mask : nullptr;
  const int count = g_fileDatabase->countFiles(text(extension), group);
  int at = 1;
  for (int n = 0; n < count; ++n) {
    const char* name =
        g_fileDatabase->fileName(g_fileDatabase->fileIdAt(text(extension), n, group));
    if (name) table[at++] = std::string(name);
  }
  return table;
}

// A loose INI file of the group "ext" as {section = {key = value}}.
object enumExtIni(lua_State* state, SaveGame&, const char* name) {
  object table = luabind::newtable(state);
  MemoryStream bytes;
  if (!g_fileDatabase || !g_fileDatabase->loadResource(bytes, ".ini", text(name), "ext")) {
    logError("Can't read ext INI [%s]", text(name));
    return table;
  }
  TextLines lines;
  lines.split(std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size())),
              true);
  ConfigStore store;
  store.parseText(lines.lines(), false, false);
  for (const auto& category : store.categories()) {
    object section = luabind::newtable(state);
    for (const auto& variable : category->variables())
      section[variable->name()] = variable->value();
    table[category->name()] = section;
  }
  return table;
}

// The save list: {name = {fullpath, date, time, player}}, the last three
// cells of the game core's save list.
object enumSaves(lua_State* state, SaveGame& game) {
  object table = luabind::newtable(state);
  for (const SaveGame::SaveListRow& row : game.enumSaves()) {
    object entry = luabind::newtable(state);
    entry["fullpath"] = row.fullpath;
    if (row.date) entry["date"] = VariableHandle(row.date);
    if (row.time) entry["time"] = VariableHandle(row.time);
    if (row.player) entry["player"] = VariableHandle(row.player);
    table[row.name] = entry;
  }
  return table;
}

std::string firstQuest(SaveGame&) { return gameIniKeys().startQuest; }

std::string getIniVar(SaveGame&, const char* key, const char* def) {
  if (!g_config) return text(def);
  return g_config->readString("script", text(key), text(def));
}

std::string readExportVar(SaveGame&, const char* section, const char* key, const char* def) {
  return gameIniStores().readExportVar(text(section), text(key), text(def));
}

std::string readToolsVar(SaveGame&, const char* section, const char* key, const char* def) {
  return gameIniStores().readToolsVar(text(section), text(key), text(def));
}

bool writeToolsVar(SaveGame&, const char* section, const char* key, const char* value) {
  return gameIniStores().writeToolsVar(text(section), text(key), text(value));
}

}  // namespace

void registerGameScriptClass(lua_State* state) {
  using namespace luabind;
  // The two "save" overloads, told apart by their arguments.
  using SaveUntitled = bool (*)(SaveGame&, const char*);
  using SaveTitled = bool (*)(SaveGame&, const char*, const object&);
  // A new run of the scripts loads the export and tools files afresh.
  gameIniStores().clear();
  module(state)[class_<SaveGame>("Game")
                    .def("classof", &gameClassOf)
                    .def("refresh", &refresh)
                    .def("camera", &camera)
                    .def_readonly("name", &SaveGame::name)
                    .def_readonly("scene", &SaveGame::scene)
                    .def_readonly("model", &SaveGame::model)
                    .def_readonly("sf", &SaveGame::sf)
                    .def_readonly("save_file", &SaveGame::save_file)
                    .def_readonly("module_file", &SaveGame::module_file)
                    .def_readwrite("onProgress", &SaveGame::onProgress)
                    .def_readwrite("onStartProgress", &SaveGame::onStartProgress)
                    .def_readwrite("onFinishProgress", &SaveGame::onFinishProgress)
                    .def_readwrite("onStartReload", &SaveGame::onStartReload)
                    .def_readwrite("onFinishReload", &SaveGame::onFinishReload)
                    .def_readwrite("onInitialize", &SaveGame::onInitialize)
                    .def_readonly("progress", &SaveGame::progress)
                    .def("load", &load)
                    .def("restore", &restore)
                    .def("state", &runningState)
                    .def("damaged", &refusedAsDamaged)
                    .def("save", SaveUntitled(&saveUntitled))
                    .def("save", SaveTitled(&saveTitled))
                    .def("buildScreenShot", &buildScreenShot)
                    .def("delete", &deleteSave)
                    .def("gameOver", &gameOver)
                    .def("get_registry", &getRegistry)
                    .def("set_registry", &setRegistry)
                    .def("isGameMode", &isGameMode)
                    .def("isReleaseMode", &isReleaseMode)
                    .def("enum_resources", &enumResources)
                    .def("enum_ext_ini", &enumExtIni)
                    .def("enum_saves", &enumSaves)
                    .def("first_quest", &firstQuest)
                    .def("get_ini_var", &getIniVar)
                    .def("read_export_var", &readExportVar)
                    .def("read_tools_var", &readToolsVar)
                    .def("write_tools_var", &writeToolsVar)];
  if (g_saveGame) globals(state)["game"] = g_saveGame;
}
