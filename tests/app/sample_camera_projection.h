// Where a point of the sample's scene lands on a frame, as the scene camera
// defines it: view space from the camera's pose (it looks along its minus z
// axis), x scale 1 / tan(fov / 2), y scale the x scale times the aspect, or
// the crazy lens's wobbling terms at the camera's time; and the rectangle
// around a crate model's box (1 x 1 x 1, standing on its placement).
#pragma once

#include <algorithm>
#include <cmath>

#include "camera/scene_camera.h"
#include "core/matrix34.h"

namespace sample_projection {

struct CameraView {
  Matrix34 pose{1.0f};
  float fov = 0.0f;
  int32_t effect = 0;
  double time = 0.0;
};

inline CameraView viewOf(const SceneCamera& camera) {
  return CameraView{camera.pose(), camera.fov(), camera.effect(), camera.effectTime()};
}

struct Point {
  double x = 0.0, y = 0.0;
  bool inFront = true;  // false behind the camera
};

// `world` on a viewport (x, y, width, height) in pixels, seen with `aspect`.
inline Point project(const CameraView& camera, double aspect, const Vector3& world,
                     const double viewport[4]) {
  const Vector3 r(world.x - camera.pose.t.x, world.y - camera.pose.t.y,
                  world.z - camera.pose.t.z);
  double q[3];
  for (int i = 0; i < 3; ++i) {
    const Vector3& axis = camera.pose.axes.row[i];
    q[i] = double(r.x) * axis.x + double(r.y) * axis.y + double(r.z) * axis.z;
  }
  const double pi = std::acos(-1.0);
  const double xScale = 1.0 / std::tan(double(camera.fov) * pi / 360.0);
  const double yScale = xScale * aspect;
  double m00 = xScale, m01 = 0.0, m10 = 0.0, m11 = yScale;
  if (camera.effect == SceneCamera::kEffectCrazy) {
    const double t = camera.time;
    m00 = 2.0 / (xScale * (0.95 + 0.05 * std::sin(1.5 * t + 0.6)));
    m01 = 0.1 * std::cos(t + 3.0);
    m10 = 0.1 * std::cos(0.5 * t + 0.5);
    m11 = 2.0 / (yScale * (0.95 + 0.05 * std::sin(t + 0.2)));
  }
  const double w = -q[2];
  const double nx = (q[0] * m00 + q[1] * m10) / w;
  const double ny = (q[0] * m01 + q[1] * m11) / w;
  return Point{viewport[0] + (nx + 1.0) / 2.0 * viewport[2],
               viewport[1] + (1.0 - ny) / 2.0 * viewport[3], w > 0.0};
}

// The rectangle around a crate's eight projected corners (`height` 1.6
// takes in an open lid) and its centre.
struct Box {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  Point centre;
  bool inFront = true;
  bool holds(double x, double y, double margin) const {
    return x > x0 - margin && x < x1 + margin && y > y0 - margin && y < y1 + margin;
  }
};

inline Box crateBox(const CameraView& camera, double aspect, const Vector3& at,
                    const double viewport[4], float height = 1.0f) {
  Box box;
  for (float dx : {-0.5f, 0.5f}) {
    for (float dy : {0.0f, height}) {
      for (float dz : {-0.5f, 0.5f}) {
        const Point p = project(camera, aspect, Vector3(at.x + dx, at.y + dy, at.z + dz), viewport);
        box.x0 = std::min(box.x0, p.x);
        box.x1 = std::max(box.x1, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.y1 = std::max(box.y1, p.y);
        box.inFront = box.inFront && p.inFront;
      }
    }
  }
  box.centre = project(camera, aspect, Vector3(at.x, at.y + 0.5f, at.z), viewport);
  return box;
}

}  // namespace sample_projection
