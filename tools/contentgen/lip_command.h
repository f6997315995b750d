// The content writer's lip-sync command:
//   contentgen lip TRACK.trk FILE.lip
// writes a ".lip" track from the ".trk" text a voice tool exports, through
// the engine's own import (sections "[common]", "[channels]", "[data]")
// and its track writer; the game itself cannot store an import.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command with its arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when the text cannot be read or
// imported or the track cannot be written.
int lipCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
