// The content writer's path grid commands:
//   contentgen grid MAP.txt FILE.grid
// writes a ".grid" (a kind-2 model header with the grid body) through the
// engine's grid writer from a readable map of the ground:
//   grid size 0.5 first_row -4 first_column -8 height_base -1 height_range 4 [step 0.75]
//   row HEIGHT CELLS
// one "row" line per grid row, the first line row index 0; CELLS has one
// character a column from first_column: "." walkable, "#" locked, "-" none.
// The links between neighbours and their offsets are computed.
//   contentgen describe FILE.grid
// prints the grid's fields, then each row's cells (column, height, links).
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct PathGridLayout;
class PathGrid;

bool isGridFile(const std::string& path);

// The layout a map text gives; false after the first refused line (reported).
bool parseGridMap(const std::string& text, const std::string& label, PathGridLayout& layout,
                  std::ostream& err);

// The readable form "describe" prints.
void describeGrid(const PathGrid& grid, std::ostream& out);

int gridCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeGridCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err);
