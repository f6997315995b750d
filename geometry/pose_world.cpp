/*
 * Holds the connected world's pointer and answers with a static default world while it is null.
 */
#include "geometry/pose_world.h"

namespace {

PoseWorld g_noWorld;
PoseWorld* g_connected = nullptr;

}  // namespace

void setPoseWorld(PoseWorld* world) { g_connected = world; }

PoseWorld& poseWorld() { return g_connected ? *g_connected : g_noWorld; }
bool poseWorldConnected() { return g_connected != nullptr; }
