// Script class "Particle": scripts show, hide, pause, restart, move and link
// a particle and hide it behind a screen sprite. A scene particle is held by
// its handle, so one deleted meanwhile is noticed, not used; an interface
// particle (handle 0) is held by pointer and forgotten when it is deleted.
#pragma once

struct lua_State;
class Particle;

// Registers the class; the master registrar calls it once.
void registerParticleScript(lua_State* state);
// Pushes the particle as an instance of "Particle" (nil for no particle).
void pushParticleScriptObject(lua_State* state, Particle* particle);
// Called as an interface particle is deleted: script objects that still
// hold it refuse every call from then on. Nothing for other particles.
void forgetParticleScriptObjects(const Particle* particle);
