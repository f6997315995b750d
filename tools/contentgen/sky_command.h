// The content writer's sky command:
//   contentgen sky SOURCE.txt FILE.sky [--name NAME]
// compiles a sky text into the 1728-byte compiled sky through the engine's
// own parser and record writer; NAME (the sky's name in messages) defaults
// to the source's file name without its extension.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command with its arguments (the command word first); the process exit
// code: 2 for a usage error, 1 when the source cannot be read or the file
// cannot be written.
int skyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
