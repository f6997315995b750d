// The engine's ends of the Flash player kit's hooks: its log, which reaches
// the program's log, and the MovieClip method "game", which runs the
// script function "quest_flash_cmd" at once.
#pragma once

#include "platform/flash/gameswf.h"

// The kit's log output: errors at error level, the rest as information,
// both as "GAMESWF: %s". Registered with the kit when the program starts.
void flashLog(bool error, const char* text);

// "game" (up to four arguments; each that is a string gives its text, any
// other an empty one): "quest_flash_cmd" with the four texts, called at once
// with the label "Flash2Game>".
void flashGameCommand(const gameswf::fn_call& call);
