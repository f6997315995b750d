// The content writer's sprite command:
//   contentgen sprite DESCRIPTION.txt OUTDIR [--name NAME]
// builds the sprite a description gives (sprite_description.h) and writes
// NAME.sprite, the kind-1 model header that holds everything a sprite has,
// into OUTDIR through the engine's model header writer; NAME defaults to
// the description's file name without its extension. "contentgen describe"
// prints its XML description like a model header's.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class ZelkModelSprite;

// The ".sprite" bytes of a sprite as the engine's writer makes them; false
// (reported on `err`) when the writer fails.
bool writeSpriteBytes(ZelkModelSprite& sprite, std::string& bytes, std::ostream& err);

// The "sprite" command with its arguments (the command word first); the
// process exit code: 2 for a usage error, 1 when a file cannot be read,
// parsed or written.
int spriteCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
