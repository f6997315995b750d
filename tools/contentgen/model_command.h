// The content writer's model commands:
//   contentgen model DESCRIPTION.txt OUTDIR [--name NAME]
// builds the model a description gives (model_description.h) and writes
// NAME.mh4 and NAME.mx4 into OUTDIR through the engine's model writers;
// NAME defaults to the description's file name without its extension.
//   contentgen describe FILE.mh4
// reads a model header and prints its XML description.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class ZelkModelDefault;

// The header and body bytes of a model, as the engine's writers make them;
// false (reported on `err`) when a writer fails.
bool writeModelBytes(ZelkModelDefault& model, std::string& header, std::string& body,
                     std::ostream& err);

// The XML description of a model header's bytes (read under `name`, the
// root element "model-header" naming it), one element a line ended by
// "\n"; false when the bytes are not a readable header.
bool describeModelHeader(const std::string& bytes, const std::string& name, std::string& xml);

// The "model" and "describe" commands with their arguments (the command
// word first); the process exit code: 2 for a usage error, 1 when a file
// cannot be read, parsed or written.
int modelCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int describeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
