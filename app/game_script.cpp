// Script class "Game", bound over the game core (SaveGame), and its single
// instance, the global "game": the scene the game shows, the texts the
// scripts keep, the names of the progress events' functions, the loading
// progress, loading a scene by name and ending the game.
#include "app/game_script.h"

#include "script/lua_binding.h"
#include "world/save_game.h"

namespace {

const char* classOf(const SaveGame&) { return "Game"; }

bool refresh(SaveGame&) { return true; }

bool load(SaveGame& game, const char* name) { return game.requestLoadScene(name); }

int runningState(const SaveGame& game) { return int(game.isRunning()); }

bool gameOver(SaveGame& game) { return game.gameOver(); }

}  // namespace

void registerGameScriptClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<SaveGame>("Game")
                    .def("classof", &classOf)
                    .def("refresh", &refresh)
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
                    .def("state", &runningState)
                    .def("gameOver", &gameOver)];
  if (g_saveGame) globals(state)["game"] = g_saveGame;
}
