#include "render/damaged_texture_file.h"

#include "core/log.h"
#include "core/missing_resources.h"

bool refuseDamagedTextureFile(const std::string& name, const char* extension) {
  const std::string file = name + (extension ? extension : "");
  // A texture asked for every frame is said to be damaged once.
  if (noteDamagedResource(name, file)) {
    logResourceError("Resource file [%s] is damaged: its image could not be decoded",
                     file.c_str());
  }
  return false;
}
