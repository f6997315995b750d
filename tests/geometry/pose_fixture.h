// One pose of every kind with its fields set, for the round trips and the
// mutation loops of the pose files.
#pragma once

#include <memory>
#include <vector>

#include "geometry/zelk_pose.h"

// Each raw pointer is handed to the vector once its fields are set, and the vector, then the
// caller, owns it from there.
inline std::vector<std::unique_ptr<ZelkPose>> samplePoses() {
  std::vector<std::unique_ptr<ZelkPose>> out;
  Matrix34 placed(1.0f);
  // The fractions are exactly representable in a float, so they can be compared with == after a
  // round trip.
  placed.t = Vector3(1.5f, -2.0f, 30.25f);

  out.emplace_back(new ZelkPose_Point("gate", placed));

  auto* trigger = new ZelkPose_Trigger;
  trigger->setName("door_zone");
  trigger->size = Vector3(0.5f, 2.0f, 0.75f);
  out.emplace_back(trigger);

  auto* model = new ZelkPose_Model;
  model->setName("guard#1");
  model->size = Vector3(1.0f, 1.25f, 1.0f);
  // A negative set, so a reader that treats the field as unsigned shows up.
  model->textureSet = -2;
  model->setObjectName("$crowd", false);
  model->setAnimation("[x* walk]", false);
  model->setFaceAnimation("smile", false);
  model->trajectory.resize(3);
  model->trajectory[1] = Vector3(1, 0, 2);
  model->trajectory[2] = Vector3(-4, 0.5f, 2);
  out.emplace_back(model);

  auto* camera = new ZelkPose_Camera;
  camera->setName("hall.pair");
  // Entry 3 of the row, not entry 0, so a reader that shifts the entries is noticed.
  camera->limits[ZelkPose_Camera::kLeft][3] = 45.0f;
  camera->minRange = 2.0f;
  camera->secondPose = placed;
  out.emplace_back(camera);

  auto* particle = new ZelkPose_Particle;
  particle->setName("sparks--crate_1.hinge");
  particle->setObjectName("-sparks", false);
  out.emplace_back(particle);

  auto* light = new ZelkPose_Light;
  light->setName("lamp_1");
  light->size = Vector3(3, 3, 3);
  light->setObjectName("lamp", false);
  out.emplace_back(light);

  auto* volume = new ZelkPose_Volume;
  volume->setName("area");
  volume->outline.resize(3);
  volume->outline[0] = Vector3(1, 0, 0);
  volume->outline[1] = Vector3(0, 0, 1);
  volume->outline[2] = Vector3(-1, 0, -1);
  out.emplace_back(volume);

  for (auto& pose : out) {
    // The point pose got its placement from the constructor above; the others take theirs here in
    // one place.
    if (pose->poseType() != PoseType_POINT) pose->transform = placed;
  }
  return out;
}
