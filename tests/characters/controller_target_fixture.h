// A scene for controller targets: waypoints by name, answers for the
// nearest-waypoint lookup, named objects and a grid that takes the points a
// test allows. It is the targets' world while the fixture lives.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/controller_target_world.h"
#include "geometry/zelk_pose.h"

// Answers the lookups of controller targets from maps and flags that a test fills in, so no scene
// is needed. Constructing it registers it as the target world and destroying it registers none, so
// targets have to be driven while it lives; a second instance takes over from the first and does
// not give the place back. The waypoint lookups and placeOnGrid record what they were asked, which
// lets a test check the number and order of calls.
class TestTargetWorld : public ControllerTargetWorld {
 public:
  TestTargetWorld() { setControllerTargetWorld(this); }
  ~TestTargetWorld() override { setControllerTargetWorld(nullptr); }
  TestTargetWorld(const TestTargetWorld&) = delete;
  TestTargetWorld& operator=(const TestTargetWorld&) = delete;

  ZelkPose* addPoint(const std::string& name, const Vector3& at) {
    Matrix34 m(1.0f);
    m.t = at;
    // The map owns the pose. Adding the same name again destroys the earlier pose, and pointers
    // returned for it dangle.
    poses[name] = std::make_unique<ZelkPose_Point>(name.c_str(), m);
    return poses[name].get();
  }
  ZelkPose_Model* addModelPose(const std::string& name, const Vector3& at,
                               const std::vector<Vector3>& trajectory) {
    auto pose = std::make_unique<ZelkPose_Model>();
    pose->setName(name.c_str());
    pose->transform = Matrix34(1.0f);
    pose->transform.t = at;
    pose->trajectory.resize(int32_t(trajectory.size()));
    for (size_t i = 0; i < trajectory.size(); ++i) pose->trajectory[int32_t(i)] = trajectory[i];
    // Taken before the move, which leaves pose empty.
    ZelkPose_Model* raw = pose.get();
    poses[name] = std::move(pose);
    return raw;
  }

  ZelkPose* findWaypointPose(const char* name, bool report) override {
    asked.push_back(name);
    reports.push_back(report);
    auto it = poses.find(name);
    return it == poses.end() ? nullptr : it->second.get();
  }
  // The waypoints whose names begin with the text, nearest first.
  ZelkPose* findNearestWaypoint(const char* name, const Vector3& position) override {
    nearestAsked.push_back(name);
    const std::string prefix = name;
    ZelkPose* best = nullptr;
    float bestDistance = 0.0f;
    for (auto& entry : poses) {
      // A name shorter than the prefix cannot match, while an empty prefix matches each entry.
      if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
      Vector3 d = entry.second->transform.t;
      d.subtract(position);
      // Squared lengths order the same way as lengths. Only a smaller value replaces the best, so
      // on a tie the first name in map order stays.
      if (!best || dot(d, d) < bestDistance) {
        best = entry.second.get();
        bestDistance = dot(d, d);
      }
    }
    return best;
  }
  ObjectHandle findObject(const char* name) override {
    auto it = objects.find(name);
    return it == objects.end() ? ObjectHandle() : it->second;
  }
  bool hasGrid(GameObject&) override { return gridLoaded; }
  bool placeOnGrid(GameObject&, Vector3& point) override {
    // Recorded before the decision, so refused points are counted too.
    gridAsked.push_back(point);
    return gridTakes && gridTakes(point);
  }

  std::map<std::string, std::unique_ptr<ZelkPose>> poses;
  std::map<std::string, ObjectHandle> objects;
  bool gridLoaded = true;
  std::function<bool(const Vector3&)> gridTakes = [](const Vector3&) { return true; };
  std::vector<std::string> asked;
  std::vector<bool> reports;
  std::vector<std::string> nearestAsked;
  std::vector<Vector3> gridAsked;
};
