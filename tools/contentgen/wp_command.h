// The content writer's waypoint command:
//   contentgen wp SOURCE.txt FILE.wp
// compiles a waypoint text source into the ".wp" layout through the
// engine's own text reader and list writer (the engine's import cannot
// store its result).
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command with its arguments (the command word first); the process exit
// code: 2 for a usage error, 1 when the source cannot be read or the file
// cannot be written.
int wpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
