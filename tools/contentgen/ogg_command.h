// The content writer's sound command:
//   contentgen ogg DESCRIPTION.txt FILE.ogg
// encodes an Ogg Vorbis file from a readable description of its sound:
// tones, noise, silence and speech one after the other, and a tune of
// voices mixed over them (the language is in sound_description.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The command with its arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when the description cannot be read or
// parsed, or the file cannot be encoded or written.
int oggCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
