/*
 * Routes dialog requests to the connected world, which it does not own, or to a default instance
 * when none is set.
 */
#include "logic/dialog_world.h"

namespace {

DialogWorld g_noDialogWorld;
DialogWorld* g_dialogWorld = nullptr;

}  // namespace

void setDialogWorld(DialogWorld* world) { g_dialogWorld = world; }

DialogWorld& dialogWorld() { return g_dialogWorld ? *g_dialogWorld : g_noDialogWorld; }
bool dialogWorldConnected() { return g_dialogWorld != nullptr; }
