// A texture's image file that was found but does not decode: said once in
// the log, naming the file, and noted as damaged (not missing) for the
// run's end.
#pragma once

#include <string>

// `name` the texture's name ("sample_card"), `extension` the file's
// (".dds"). False, for the caller's refusal.
bool refuseDamagedTextureFile(const std::string& name, const char* extension);
