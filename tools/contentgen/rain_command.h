// The content writer's rain map command:
//   contentgen rain DESCRIPTION.txt OUTDIR [--name NAME]
// writes NAME.rain (the rain set-up, field by field) and NAME.raindata (the
// height grid, through the engine's grid build and writer) from a readable
// description of the ground:
//   rain samples N [density D] [user_min X Y Z] [user_max X Y Z]
//        [drop_size S] [drop_height H] [ripple_size S] [ripple_growth G]
//   box X0 Z0 X1 Z1 HEIGHT
// one "rain" line first (drop_size, 0.15 unless given, is a drop's width;
// its streak and its fall grow with its size and drop_height, 0.1; a
// splash starts ripple_size wide, 0.2, and grows by ripple_growth, 8, times
// that over its cycle); each
// "box" is a flat piece of ground from (X0, Z0) to (X1, Z1) (the far edges
// left out), the highest box wins where boxes overlap. The grid covers
// the boxes cut to the user bounds. NAME defaults to the description's file
// name without its extension.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "world/rain_setup.h"

struct RainGroundBox {
  float x0, z0, x1, z1, height;
};

struct RainDescription {
  RainSetup setup;
  std::vector<RainGroundBox> boxes;
};

bool parseRainDescription(const std::string& text, const std::string& label,
                          RainDescription& description, std::ostream& err);

// The ".rain" bytes of `setup` named `name`, each field written here.
std::string rainHeaderBytes(const std::string& name, const RainSetup& setup);

int rainCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
