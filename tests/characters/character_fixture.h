// A character on the seam world's model "crate" in the scene "game", the
// sounds the footsteps play recorded, the input's world and application
// stood in for, and fixed steps on an injected clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_rules_state.h"
#include "characters/character.h"
#include "characters/character_animator.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/world_effects.h"
#include "tests/input/test_input_services.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

// The sounds asked for, by name.
class FootstepSounds : public WorldEffects {
 public:
  FootstepSounds() { setWorldEffects(this); }
  ~FootstepSounds() override { setWorldEffects(nullptr); }
  FootstepSounds(const FootstepSounds&) = delete;
  FootstepSounds& operator=(const FootstepSounds&) = delete;

  bool play3dSound(const char* name, const Vector3&, uintptr_t) override {
    sounds.push_back(name ? name : "");
    return true;
  }
  // "left" or "right" per footstep sound ("fs_<material>(<kind>)l_##").
  std::vector<std::string> feet() const {
    std::vector<std::string> out;
    for (const std::string& s : sounds) {
      const size_t end = s.rfind("_##");
      if (end == std::string::npos || end == 0) continue;
      out.push_back(s[end - 1] == 'l' ? "left" : (s[end - 1] == 'r' ? "right" : "?"));
    }
    return out;
  }

  std::vector<std::string> sounds;
};

class CharacterTest : public SeamWorldTest {
 protected:
  CharacterTest() {
    if (g_gameTime) clock.capture(*g_gameTime);
    model = scene.createModel("crate", "hero", scene_world::at(1.0f, 0.0f, 2.0f), 0);
    if (model) character = std::make_unique<Character>(*model);
  }
  ~CharacterTest() override {
    character.reset();
    scene.release();
  }

  bool ready() const { return databaseReady && model && character; }

  // The next fixed step of the injected clock.
  const TimeFrame& nextStep(double dt) {
    for (TimeFrameClock& c : clock.clocks) {
      c.total += dt;
      c.delta = dt;
    }
    return clock;
  }

  // Holds the named keys ("f", "b", "l", "r") and lets go of the others.
  void holdKeys(const std::string& keys) {
    character->switchAutoMove(true);
    if (keys.find('f') != std::string::npos) character->setMoveForward(true);
    if (keys.find('b') != std::string::npos) character->setMoveBack(true);
    if (keys.find('l') != std::string::npos) character->setMoveLeft(true);
    if (keys.find('r') != std::string::npos) character->setMoveRight(true);
  }

  int32_t direction() { return character->animator().rules().control.direction; }
  int32_t movement() { return character->animator().rules().control.movement; }

  static std::string bytesOf(MemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.size()));
  }

  FootstepSounds effects;
  TestInputServices input;
  TimeFrame clock;
  Scene scene{"game"};
  Model* model = nullptr;
  std::unique_ptr<Character> character;
};
