// The content writer's "flash" command:
//   contentgen flash DESCRIPTION FILE
// writes a Flash movie from its readable description (flash_description.h)
// to FILE, whatever its extension (".flash" for the engine's resources).
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The process exit codes: 2 for a usage error, 1 when the description
// cannot be read or is refused, or the movie cannot be written.
int flashCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
