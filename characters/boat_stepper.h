// The boat's stepper: collects the forward motion and the turning of the
// current fixed step, and for the main character under the pointer camera
// turns the boat with the camera. The boat itself is carried by the root
// motion of its animations; the collected vectors are kept and saved.
#pragma once

#include <cstdint>

#include "characters/move_keys.h"

class BoatControl;
class DataStream;
struct TimeFrame;

class BoatStepper : public CollectedMotion {
 public:
  explicit BoatStepper(BoatControl& owner) : m_owner(owner) {}

  // turn = the boat's turn speed x the game-clock delta x vector.
  void turn(const Vector3& vector, const TimeFrame& frame);
  // move = the boat's forward speed x the game-clock delta x vector.
  void moveForward(const Vector3& vector, const TimeFrame& frame);
  // The keyboard step of the main character under the pointer camera.
  void stepFromKeys(const TimeFrame& frame);
  // Once per fixed step while the boat is not linked: the keyboard step
  // when the camera asks for it, then the collected rotation is added to the
  // boat's orientation.
  void update(const TimeFrame& frame);

  // The kept vector (12), active (1), move (12), rotation delta (16),
  // turn (12): 53 bytes. A damaged record fails with a negative result and
  // leaves the stepper unchanged.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  Vector3 kept{2.0f, 0.0f, 0.0f};
  Vector3 turnVector;

 private:
  BoatControl& m_owner;
};
