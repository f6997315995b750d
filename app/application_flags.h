// The application's flag word: its bits are saved with a game, so their
// positions are part of the saved-game format.
#pragma once

#include <cstdint>

constexpr uint32_t APP_FLAG_PAUSE = 1u << 2;
constexpr uint32_t APP_FLAG_FORCE_PLAYER_CAMERA = 1u << 4;
constexpr uint32_t APP_FLAG_2D_CAMERA = 1u << 6;
constexpr uint32_t APP_FLAG_DEBUG_EXIT = 1u << 31;
