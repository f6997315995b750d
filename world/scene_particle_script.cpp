// The scene's particles as script objects of the World's lookup.

#include "core/log.h"
#include "objects/model_services.h"
#include "objects/particle.h"
#include "objects/particle_script.h"
#include "world/scene_script_objects.h"

bool pushSceneParticle(lua_State* state, ModelScene& scene, const char* name) {
  const char* text = name ? name : "";
  Particle* particle = dynamic_cast<Particle*>(scene.findParticle(text));
  if (!particle) return logError("Can't find particle with name [%s]", text);
  pushParticleScriptObject(state, particle);
  return true;
}
