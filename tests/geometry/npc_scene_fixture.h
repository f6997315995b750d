// A current scene for the NPC choice and the name lists: global script
// variables read from the readable source form, and a pose world that names
// the scene, its time of day and the randomized NPCs standing in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/pose_world.h"
#include "script/script_defaults.h"
#include "script/script_variables.h"
#include "script/variable_source.h"

class FakeScenePoseWorld : public PoseWorld {
 public:
  std::string currentSceneName() override { return sceneName; }
  int32_t currentLightSetMode() override { return lightSetMode; }
  std::vector<PlacedNpc> randomizedNpcs() override { return npcs; }

  std::string sceneName = "game";
  int32_t lightSetMode = 1;
  std::vector<PlacedNpc> npcs;
};

// Installs the globals and the pose world for the life of the object.
class NpcScene {
 public:
  explicit NpcScene(const char* globalsSource) {
    ScriptVariable root;
    std::string error;
    EXPECT_TRUE(readVariableSource(globalsSource, "npc", root, error)) << error;
    MemoryStream tree, block;
    root.write(tree);
    tree.writeBlock(block, true, 9);
    m_block.assign(reinterpret_cast<const char*>(block.buffer()), size_t(block.size()));
    script_test::overrideDefaultsBlock(VAR_GLOBALS, &m_block);
    EXPECT_TRUE(vars.globals().loadEmbeddedDefaults());
    m_savedVariables = g_scriptVariables;
    g_scriptVariables = &vars;
    setPoseWorld(&world);
  }
  ~NpcScene() {
    setPoseWorld(nullptr);
    g_scriptVariables = m_savedVariables;
    script_test::overrideDefaultsBlock(VAR_GLOBALS, nullptr);
  }
  NpcScene(const NpcScene&) = delete;
  NpcScene& operator=(const NpcScene&) = delete;

  ScriptVariables vars;
  FakeScenePoseWorld world;

 private:
  std::string m_block;
  ScriptVariables* m_savedVariables = nullptr;
};
