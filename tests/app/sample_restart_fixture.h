// What the tests of a save carried from one lifetime of the application to
// the next share: the sample's scripts with one more chunk of the test's
// own, and the world written out line by line (scenes with their models,
// particles and timers, the interface modules, the quest stack, the live
// objects by kind), so that two lifetimes can be compared.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "logic/quest_logic.h"
#include "modules/sf_module.h"
#include "modules/sf_module_script.h"
#include "modules/sf_module_script_manager.h"
#include "objects/game_object_type.h"
#include "objects/model.h"
#include "objects/object_repository.h"
#include "objects/particle.h"
#include "script/script_sources.h"
#include "script/timer_core.h"
#include "tests/script/script_host.h"
#include "world/save_game.h"
#include "world/scene.h"

// The sample's own scripts, read from its packages, and one more chunk whose
// name sorts after theirs, so that what it defines replaces theirs.
class SampleScriptsAndOneMore : public ScriptResourceReader {
 public:
  explicit SampleScriptsAndOneMore(const std::string& source)
      : m_bytes(compileLua(source, kName)) {}
  int count() override { return packed().count() + 1; }
  const char* nameAt(int index) override {
    return index == packed().count() ? kName : packed().nameAt(index);
  }
  bool read(const char* name, MemoryStream& target) override {
    if (std::string(name) != kName) return packed().read(name, target);
    target.releaseBuffer();
    return target.write(m_bytes.data(), int32_t(m_bytes.size())) == int32_t(m_bytes.size());
  }
  bool compiled() const { return !m_bytes.empty(); }

 private:
  static constexpr const char* kName = "zz_restart";
  static ScriptResourceReader& packed() { return fileDatabaseScriptReader(); }
  std::string m_bytes;
};

inline std::string handleText(const GameObject& object) {
  return "#" + std::to_string(object.handle().value());
}

inline std::string placeText(GameObject& object) {
  Matrix34 m(1.0f);
  if (!object.getWorldTransform(m)) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "(%.3f %.3f %.3f)", m.t.x, m.t.y, m.t.z);
  return text;
}

// One line per thing the save keeps, readable in a failure's diff.
inline std::vector<std::string> worldLines(Application& app) {
  std::vector<std::string> lines;
  SaveGame& game = *app.saveGame;
  lines.push_back("current scene " + std::to_string(game.currentIndex()));
  for (int32_t i = 0; i < int32_t(game.loadedScenes().size()); ++i) {
    Scene* scene = game.loadedScene(i);
    if (!scene) {
      lines.push_back("scene <none>");
      continue;
    }
    const std::string at = std::string("scene ") + scene->name();
    lines.push_back(at + " " + handleText(*scene));
    for (ObjectHandle handle : scene->models()) {
      auto* model = dynamic_cast<Model*>(handle.get());
      lines.push_back(at + " model " +
                      (model ? std::string(model->instanceName()) + " (" + model->resourceName() +
                                   ") " + handleText(*model) + " " + placeText(*model)
                             : "<none>"));
    }
    for (ObjectHandle handle : scene->particles().list) {
      auto* particle = dynamic_cast<Particle*>(handle.get());
      lines.push_back(at + " particle " +
                      (particle ? std::string(particle->instanceName()) + " (" +
                                      particle->resourceName() + ") " + handleText(*particle)
                                : "<none>"));
    }
    if (TimerCore* timers = scene->timers().core()) {
      for (int t = 0; t < timers->count(); ++t) {
        const TimerItem& timer = *timers->at(t);
        char text[160];
        std::snprintf(text, sizeof text, " timer %s period %.3f elapsed %.3f loop %d",
                      timer.name().c_str(), timer.period, timer.elapsed, int(timer.loop));
        lines.push_back(at + text);
      }
    }
  }
  for (const SFModule* module : g_sfModules->modules()) {
    if (!module || module->isInstance()) continue;
    lines.push_back("module " + module->codeName() + " " + handleText(*module) + " registered " +
                    std::to_string(int(module->registered())) + " items " +
                    std::to_string(module->script().items().size()));
  }
  const QuestLogic& quest = *app.questLogic;
  lines.push_back("quest " + quest.context.name + " request " +
                  std::to_string(quest.stack.request));
  lines.push_back("quest stack " + QuestStack::dump(quest.stack.commands));
  lines.push_back("quest wait stack " + QuestStack::dump(quest.stack.waitStack));
  std::map<std::string, int> kinds;
  for (int32_t i = 0; i < g_objects->count(); ++i) {
    GameObject* object = g_objects->entryAt(i);
    if (ObjectRepository::isLive(object)) ++kinds[gameObjectTypeName(object->objectType())];
  }
  for (const auto& kind : kinds) {
    lines.push_back("objects " + kind.first + " " + std::to_string(kind.second));
  }
  return lines;
}

inline int findText(const std::vector<std::string>& texts, const std::string& part, int from = 0) {
  for (int i = from; i < int(texts.size()); ++i) {
    if (texts[size_t(i)].find(part) != std::string::npos) return i;
  }
  return -1;
}

inline bool anyLine(const std::vector<std::string>& lines, const std::string& part) {
  return findText(lines, part) >= 0;
}

// The texts one to a line (a printed vector stops after its first 32).
inline std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}
