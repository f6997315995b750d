// The debug switches of section debug: one bit each in the debug switches
// word, which the application's reader fills at every configuration pass.
// Subsystems test their bit before writing optional messages.
#pragma once

#include <cstdint>

enum DEBUG_SWITCH : uint32_t {
  DEBUG_RESOURCE_LOG = 0x1,
  DEBUG_SCRIPT_CALL_LOG = 0x2,
  DEBUG_QUEST_LOG = 0x4,
  DEBUG_ENABLE_SCRIPT_MSG = 0x8,
  DEBUG_CHARACTER_ANIMATOR_LOG = 0x10,
  DEBUG_INPUT_LOG = 0x20,
  DEBUG_TRIGGERS_LOG = 0x40,
  DEBUG_CAMERA_LOG = 0x80,
  DEBUG_ACTIONS_LOG = 0x100,
  DEBUG_CONTROLLER_LOG = 0x200,
  DEBUG_PHYSICS_LOG = 0x400,
  DEBUG_SOUND_LOG = 0x800,
  DEBUG_SFMODULE_LOG = 0x1000,
  DEBUG_ENABLE_SCRIPT_DEBUG_MSG = 0x8000,
  DEBUG_ENABLE_SCRIPT_LOG_MSG = 0x10000,
  DEBUG_SF_STYLE_LOG = 0x20000,
  DEBUG_ANIMATION_EVENT = 0x100000,
  // Each frame pass's time in the log (render/frame_pass_log.h).
  DEBUG_FRAME_PASS_LOG = 0x200000,
};

// True when the switch is on.
bool debugSwitch(uint32_t bit);
// The whole word; the application sets it at every configuration pass and
// clears it when it starts and ends.
uint32_t debugSwitches();
void setDebugSwitches(uint32_t word);
