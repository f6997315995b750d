// The light-set compiler of the content writer: reads a light-set source
// text with the engine's parser and writes the compiled ".ls" file (one
// compressed block holding the 304-byte record) with an ordinary file write,
// which the engine's own compiler may not do.
//   contentgen lightset SOURCE.txt FILE.ls [--name NAME]
// NAME defaults to the file name of FILE.ls without its extension.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Compiles `source` into `destination` (host paths); false (reported on
// `err`) when the source cannot be read or the file cannot be written.
bool compileLightSetFile(const std::string& source, const std::string& destination,
                         const std::string& name, std::ostream& err);
// The "lightset" command with its arguments (the command word first); the
// process exit code.
int lightsetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
