// Connects the seams of the subsystems above scene objects: the models'
// animation component and controller factory, the loader's facade, the
// poses' world (their models, particles and lights in the scene), what
// scene objects ask of the application (sounds, particle effects, the
// script-event queue) and the scene set from outside.
#pragma once

class Scene;
class SceneForRender;

void connectWorldServices();
// Also ends the scene if it is still there.
void disconnectWorldServices();

// Pops, releases and deletes the scene set from outside (setCurrentScene);
// the game core releases its own.
void releaseScene();

// What the render core asks of the world: the scene's camera, once the
// scene is made and pushed.
SceneForRender& sceneForRender();
