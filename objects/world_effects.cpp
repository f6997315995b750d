/*
 * Keeps one borrowed pointer to the connected effects and falls back to a plain `WorldEffects`
 * without one.
 */
#include "objects/world_effects.h"

namespace {

WorldEffects g_noWorld;
WorldEffects* g_connected = nullptr;

}  // namespace

void setWorldEffects(WorldEffects* effects) { g_connected = effects; }

WorldEffects& worldEffects() { return g_connected ? *g_connected : g_noWorld; }
bool worldEffectsConnected() { return g_connected != nullptr; }
