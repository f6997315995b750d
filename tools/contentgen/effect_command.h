// The content writer's effect command:
//   contentgen effect DESCRIPTION.txt OUTDIR [--name NAME]
// writes NAME.effect into OUTDIR from a readable description
// (effect_description.h); NAME defaults to the description's file name
// without its extension, and is the effect's stored name unless the
// description names it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class ZelkParticleData;

// The ".effect" bytes of a description's text; false (reported on `err`)
// when it does not parse or cannot be written.
bool effectBytes(const std::string& text, const std::string& source, const std::string& name,
                 std::string& bytes, std::ostream& err);

// The command with its arguments (the command word first); the process exit
// code: 2 for a usage error, 1 when a file cannot be read, parsed or written.
int effectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
