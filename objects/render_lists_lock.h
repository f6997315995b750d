// Whether the render lists are locked, which the resources of models,
// particles and sprites check before they push or pop their objects.
#pragma once

#include "render/render_lists.h"

inline bool renderListsLocked() { return g_renderLists && g_renderLists->locked(); }
