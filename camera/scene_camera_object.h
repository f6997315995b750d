// The cameras a scene makes with its name: each a seam camera (one
// placement with its view frustum) until the camera modes land. Pushing
// and popping only mark the camera live with its scene.
#pragma once

#include <memory>

#include "camera/scene_camera_seam.h"
#include "world/scene_services.h"

class SeamSceneCameraObject : public SceneCameraObject {
 public:
  SeamSceneCameraObject(Scene* scene, const char* name) : m_scene(scene), m_camera(name) {}

  const char* name() const override { return m_camera.name(); }
  bool push() override {
    m_pushed = true;
    return true;
  }
  bool pop() override {
    m_pushed = false;
    return true;
  }
  void release() override { m_pushed = false; }
  SceneCamera* camera() override { return &m_camera; }
  // While it is its scene's current camera, it walks the scene's areas.
  bool update(const TimeFrame& frame) override;

  SceneCameraSeam& seam() { return m_camera; }
  bool pushed() const { return m_pushed; }

 private:
  Scene* m_scene;
  SceneCameraSeam m_camera;
  bool m_pushed = false;
};

// The scene camera factory the application installs.
std::unique_ptr<SceneCameraObject> createSeamSceneCamera(Scene& scene, const char* name);
