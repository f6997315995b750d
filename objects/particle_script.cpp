// Script class "Particle". A script object resolves its particle at every
// call: a scene particle through its handle, an interface particle through a
// cell shared with the registry below, emptied when the particle is deleted.
// A call on a particle that is gone logs an error and answers false.
#include "objects/particle_script.h"

#include <memory>
#include <unordered_map>

#include "core/log.h"
#include "core/matrix34.h"
#include "objects/particle.h"
#include "objects/particle_scene.h"
#include "objects/sprite.h"
#include "objects/sprite_services.h"
#include "script/lua_binding.h"

namespace {

using ParticleCell = std::shared_ptr<Particle*>;

// The interface particles handed to scripts, each with the cell its script
// objects share. Left allocated at exit so that particles deleted during
// static destruction still find it.
std::unordered_map<const Particle*, ParticleCell>& detachedCells() {
  static auto* cells = new std::unordered_map<const Particle*, ParticleCell>();
  return *cells;
}

struct ParticleScriptObject {
  ObjectHandle handle;
  ParticleCell detached;

  // The particle, or null with "<call>: Particle deleted" logged.
  Particle* particle(const char* call) const {
    Particle* particle = nullptr;
    if (detached) {
      particle = *detached;
    } else if (!handle.isNull()) {
      particle = dynamic_cast<Particle*>(handle.get());
    }
    if (!particle) logError("Particle script call [%s]: Particle deleted", call);
    return particle;
  }
};

const char* particleClassOf(const ParticleScriptObject&) { return "Particle"; }

bool visible(const ParticleScriptObject& object) {
  const Particle* particle = object.particle("visible");
  return particle && particle->isShown() && particle->pushed() && particle->linkVisible();
}

void setVisible(ParticleScriptObject& object, bool show) {
  if (Particle* particle = object.particle("visible")) particle->setShown(show, false);
}

bool paused(const ParticleScriptObject& object) {
  const Particle* particle = object.particle("pause");
  return particle && particle->isPaused();
}

void setPaused(ParticleScriptObject& object, bool pause) {
  if (Particle* particle = object.particle("pause")) particle->setPaused(pause, false);
}

void reset(ParticleScriptObject& object) {
  if (Particle* particle = object.particle("reset")) particle->restart();
}

bool particleTeleport(ParticleScriptObject& object, const char* waypoint, float offset) {
  Particle* particle = object.particle("teleport");
  return particle && particle->teleport(waypoint ? waypoint : "", offset);
}

bool clearLink(ParticleScriptObject& object) {
  Particle* particle = object.particle("unlink");
  return particle && particle->link().clear();
}

bool particleLinkObject(ParticleScriptObject& object, const char* name, const char* bone) {
  Particle* particle = object.particle("link_object");
  if (!particle) return false;
  const char* target = name ? name : "";
  const char* boneName = bone ? bone : "";
  // The world's model lookup (the current scene's models by instance name).
  const ObjectHandle model = spriteFindObject(target, false);
  GameObject* parent = model.isNull() ? nullptr : model.get();
  if (!parent) {
    return logError("Particle [%s] link: Can't find parent object [%s] to link",
                    particle->instanceName(), target);
  }
  if (!particle->link().set(parent, Matrix34(1.0f), boneName)) {
    return logError("Particle [%s] link: Fail link to [%s] bone [%s]", particle->instanceName(),
                    target, boneName);
  }
  return true;
}

// The sprite of the particle's owner scene for hide_sprite / show_sprite;
// null, logged, when the particle has no scene or the scene no such sprite.
Sprite* screenSprite(Particle& particle, const char* name, bool hide) {
  ParticleScene* scene = particle.scene();
  if (!scene) {
    logError(hide ? "script_hide_sprite: Particle [%s] is NOT 3d object"
                  : "script_show_sprite: Particle [%s] is NOT 3d object",
             particle.instanceName());
    return nullptr;
  }
  Sprite* sprite = scene->findSprite(name);
  if (!sprite) {
    logError(hide ? "Can't hide particle  [%s] for sprite [%s]: Sprite NOT found"
                  : "Can't show particle [%s] for sprite [%s]: Sprite NOT found",
             particle.instanceName(), name);
  }
  return sprite;
}

bool particleHideSprite(ParticleScriptObject& object, const char* name) {
  Particle* particle = object.particle("hide_sprite");
  if (!particle) return false;
  const char* text = name ? name : "";
  Sprite* sprite = screenSprite(*particle, text, true);
  if (!sprite) return false;
  Sprite::setListed(sprite->hiddenParticles, particle->handle(), false);
  logInfo("Script call: Hide particle [%s] for sprite [%s]", particle->instanceName(), text);
  return true;
}

bool particleShowSprite(ParticleScriptObject& object, const char* name) {
  Particle* particle = object.particle("show_sprite");
  if (!particle) return false;
  const char* text = name ? name : "";
  Sprite* sprite = screenSprite(*particle, text, false);
  if (!sprite) return false;
  if (Sprite::setListed(sprite->hiddenParticles, particle->handle(), true)) {
    logInfo("Script call: Show particle [%s] for sprite [%s]", particle->instanceName(), text);
  }
  return true;
}

}  // namespace

void registerParticleScript(lua_State* state) {
  using namespace luabind;
  module(state)[class_<ParticleScriptObject>("Particle")
                    .def("classof", &particleClassOf)
                    .property("visible", &visible, &setVisible)
                    .property("pause", &paused, &setPaused)
                    .def("reset", &reset)
                    .def("teleport", &particleTeleport)
                    .def("unlink", &clearLink)
                    .def("link_object", &particleLinkObject)
                    .def("hide_sprite", &particleHideSprite)
                    .def("show_sprite", &particleShowSprite)];
}

void pushParticleScriptObject(lua_State* state, Particle* particle) {
  if (!particle) {
    lua_pushnil(state);
    return;
  }
  ParticleScriptObject object;
  object.handle = particle->handle();
  if (object.handle.isNull()) {
    // An interface particle: its item owns it, and only the deletion hook
    // tells that it is gone.
    ParticleCell& cell = detachedCells()[particle];
    if (!cell) cell = std::make_shared<Particle*>(particle);
    object.detached = cell;
  }
  luabind::object(state, object).push(state);
}

void forgetParticleScriptObjects(const Particle* particle) {
  auto& cells = detachedCells();
  const auto at = cells.find(particle);
  if (at == cells.end()) return;
  *at->second = nullptr;
  cells.erase(at);
}
