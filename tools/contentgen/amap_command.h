// The content writer's bone-weight map commands:
//   contentgen amap TABLE.txt FILE.amap
// writes an ".amap" file from a readable weight table; the engine only
// reads bone maps. Every line of the table is
//   bone LAYER0 LAYER1 SPARE NO_LAYER0 TRACKER NAME...
// five weights, then the bone's name (the rest of the line, its words
// joined by single blanks; 1 to 127 characters, each bone once). "#"
// starts a comment line. The file lists the bones sorted by name.
//   contentgen describe FILE.amap
// prints a bone map as such a table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class AnimationMapData;

// True for a path that names a bone map (extension ".amap").
bool isBoneMapFile(const std::string& path);

// Parses a weight table into `map` (sorted by name); false after the first
// refused line, reported on `err` with its number.
bool parseBoneMapTable(const std::string& text, const std::string& label, AnimationMapData& map,
                       std::ostream& err);
// The table form of a map, one "bone" line per entry in map order.
void describeBoneMap(const AnimationMapData& map, std::ostream& out);

// The commands with their arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when a file cannot be read, parsed or
// written.
int amapCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeBoneMapCommand(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);
