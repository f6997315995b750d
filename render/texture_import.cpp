// Images from beside the executable registered as textures, and the check
// that keeps their names inside the external-files folder.
#include <memory>

#include "core/folders.h"
#include "core/log.h"
#include "core/path_table.h"
#include "render/texture_manager.h"

namespace {

// A component Windows would resolve to the parent folder: two or more dots,
// possibly followed by dots and spaces that it strips.
bool isParentComponent(const std::string& component) {
  size_t dots = 0;
  for (char c : component) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

}  // namespace

bool isNameInsideFolder(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  // A drive ("C:x", "C:\x") or an alternate stream ("x:y") both need a colon.
  if (name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    if (isParentComponent(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool TextureManager::importExternalTexture(const std::string& path, bool expected) {
  // Scripts hand us these paths: none may reach outside the folder.
  if (!isNameInsideFolder(path)) {
    return logError("Can't import external texture [%s]: the name leaves the game folder",
                    path.c_str());
  }
  const std::string root = g_paths ? g_paths->get(PATH_EXTERNAL_ROOT) : std::string();
  const std::string full = root.empty() ? path : root + "\\" + path;
  // The file handler keeps at most 1023 characters of its path.
  if (full.size() > 1023) {
    return logError("Can't import external texture [%s]: the path is too long", path.c_str());
  }
  auto handler = std::make_unique<DXFileTextureHandler>(full);
  if (getHandler(handler->name.c_str(), DXTextureHandler::kRequestAutomatic, true)) {
    return logError("Can't register external texture [%s]: Texture already registered in game DB",
                    path.c_str());
  }
  if (!fileExists(full)) {
    if (expected) {
      logResourceError("Texture import failed: Expected external texture [%s]", full.c_str());
    }
    return false;
  }
  logResource("Import external texture [%s].", path.c_str());
  // A name taken meanwhile keeps its first handler; the import still counts.
  insert(handler.release());
  return true;
}
