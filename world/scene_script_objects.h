// The scene's objects as script objects: the World's lookups that push a
// sprite, a light or a particle of the scene onto the script stack, and
// the sprites' world service that lets a sprite reach its scene.
#pragma once

struct lua_State;
class ModelScene;
class Scene;

// The World's "sprite" in the scene: pushes the script object of the
// named sprite (an empty name: the current screen); false, logged, when
// there is none.
bool pushSceneSprite(lua_State* state, Scene& scene, const char* name);
// The scene's light of that name as a script "Light"; false, with "Can't
// find game light with name [%s]", when there is none.
bool pushSceneLight(lua_State* state, Scene& scene, const char* name);
// The scene's particle of that name as a script "Particle"; false, with
// "Can't find particle with name [%s]", when there is none.
bool pushSceneParticle(lua_State* state, ModelScene& scene, const char* name);
// Connects the sprites' world service to the scene, and disconnects it.
void connectSceneSpriteServices();
void disconnectSceneSpriteServices();
