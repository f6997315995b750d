// The first-person stepper every character owns: it collects the
// character's movement of the current fixed step (written by the walking
// animator, added to by moveLocal, or filled from the held keys for the
// main character under first-person camera control), turns the character
// with the camera and raises its footsteps. At the end of the step the
// collected rotation is added to the character's orientation; nothing
// applies the collected translation to the model, whose animations carry it.
#pragma once

#include <cstdint>

#include "characters/move_keys.h"

class Character;
class DataStream;
struct TimeFrame;

class FpsController : public CollectedMotion {
 public:
  // The record's size in bytes.
  static constexpr int32_t kRecordSize = 1 + 12 + 16 + 20 + 1;
  // The source name of the footstep animation events.
  static constexpr const char* kFootstepSource = "fps-controller";

  // Reads the step lengths of section "character" ("fps_walk_step_length",
  // "fps_run_step_length", "fps_crouch_step_length"; 1.0, 1.5, 0.5 unset).
  explicit FpsController(Character& owner);

  // 0.55 while the owner crouches, else 0.93.
  float stanceFactor() const;
  // The keyboard step: the camera turns the character (camera mode "Game"),
  // the held keys give the move, and footsteps are raised.
  void stepFromKeys(const TimeFrame& frame);
  // The end of the character's step: for the main character the keyboard
  // step under a pointer-free first-person camera, then the collected
  // rotation is added to the orientation and active clears. A main
  // character with no scene camera keeps what it collected.
  void update(const TimeFrame& frame);
  // Nothing: the character does not jump.
  void jump() {}

  // active (u8), move (12), rotation delta (16), 20 bytes [jump flag, 3
  // padding, vertical speed, 12 kept bytes], foot (u8). Bytes or negative.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  float walkStepLength() const { return m_walkStep; }
  float runStepLength() const { return m_runStep; }
  float crouchStepLength() const { return m_crouchStep; }

  // Distance walked since the last footstep (not saved).
  float stepDistance = 0.0f;
  // The foot that stepped last: 0 or 1.
  uint8_t foot = 0;
  // Saved and restored; set by nothing.
  uint8_t jumpFlag = 0;
  float verticalSpeed = 0.0f;
  uint8_t kept[12] = {};

 private:
  Character* m_owner;
  float m_walkStep = 1.0f;
  float m_runStep = 1.5f;
  float m_crouchStep = 0.5f;
};
