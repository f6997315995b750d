// The content writer's interface module commands:
//   contentgen sf DESCRIPTION.txt OUTDIR [--name NAME]
// writes OUTDIR/NAME.sf (NAME the description's stem) from a readable
// description (sf_description.h);
//   contentgen describe FILE.sf
// reads a ".sf" with the engine's reader and prints its description.
#pragma once

#include <ostream>
#include <string>
#include <vector>

bool isSfModuleFile(const std::string& path);
// The process exit codes: 2 for a usage error, 1 when the description or
// the file cannot be read or the file cannot be written.
int sfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeSfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
