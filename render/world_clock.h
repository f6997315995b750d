// The world clock: the texture slots stamp their last binds on it, and the
// image cache ages on it too.
#pragma once

#include "core/game_time.h"

inline double worldNow() { return g_gameTime ? g_gameTime->real1.total : 0.0; }
