// The scene current since the game loop began, for the parts of the world
// that need no more of it than that it is there or its camera.
#pragma once

class Scene;
class SceneCameraView;

// The current scene, or null.
Scene* currentScene();
void setCurrentScene(Scene* scene);
// The scene set through setCurrentScene, whatever the game core holds.
Scene* sceneSetFromOutside();
// The current scene's camera; null without a scene or a camera.
SceneCameraView* currentSceneCamera();
