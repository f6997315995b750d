// The texture manager stand-in: render targets, imported images and the
// check on external names.
#include "render/texture_manager.h"

#include <cctype>

#include "core/file_mapping.h"
#include "core/log.h"
#include "core/path_parts.h"
#include "core/path_table.h"
#include "files/image_buffer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "render/video_system.h"

using namespace platform;

const char* const TextureManager::kRenderTargetNames[6] = {
    "prochdr1", "prochdr2", "prochdr3", "prochdr4", "prochdr5", "procpoissondof"};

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

void ManagedTexture::releaseDevice() {
  if (texture) texture->Release();
  texture = nullptr;
}

bool TextureManager::init() {
  loaded = false;
  return true;
}

bool TextureManager::createRenderTargets() {
  for (int i = 0; i < 6; ++i) {
    const std::string name = kRenderTargetNames[i];
    if (m_textures.count(name)) continue;
    auto target = std::make_unique<ManagedTexture>();
    target->name = name;
    target->renderTarget = true;
    // The scene copies and the combined depth of field are full size; the
    // blur stages work at half size.
    target->divisor = (i == 0 || i == 5) ? 1 : 2;
    m_textures[name] = std::move(target);
  }
  return true;
}

bool TextureManager::load(int32_t first, int32_t second) {
  if (first != 0) {
    // Scene textures are read by the texture code once it lands; imported
    // images are complete already.
    loaded = true;
    return true;
  }
  IDirect3DDevice9* device = g_video ? g_video->device.d3dDevice : nullptr;
  if (!device) return false;
  const D3DPRESENT_PARAMETERS& present = g_video->device.presentParameters;
  bool ok = true;
  for (auto& entry : m_textures) {
    ManagedTexture& target = *entry.second;
    if (!target.renderTarget || target.texture) continue;
    const uint32_t width = present.BackBufferWidth / uint32_t(target.divisor);
    const uint32_t height = present.BackBufferHeight / uint32_t(target.divisor);
    target.width = int32_t(width > 0 ? width : 1);
    target.height = int32_t(height > 0 ? height : 1);
    if (device->CreateTexture(uint32_t(target.width), uint32_t(target.height), 1,
                              D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &target.texture, nullptr) != D3D_OK) {
      target.texture = nullptr;
      ok = logError("Can't create render target texture [%s]", target.name.c_str());
    }
  }
  return ok;
}

void TextureManager::releaseTextures() {
  for (auto& entry : m_textures) entry.second->releaseDevice();
}

void TextureManager::releaseUnreferenced() {
  // Nothing refers to textures by count yet: imported images stay until the
  // manager is destroyed, since the interface may still show them.
}

void TextureManager::age() { ++ageings; }

void TextureManager::destroy() {
  m_textures.clear();
  loaded = false;
}

ManagedTexture* TextureManager::find(const std::string& name) const {
  auto found = m_textures.find(lowerAnsi(name));
  return found == m_textures.end() ? nullptr : found->second.get();
}

bool TextureManager::importExternalTexture(const std::string& name, uint32_t flags) {
  if (!isNameInsideFolder(name)) {
    return logError("Can't import external texture [%s]: the name leaves the game folder",
                    name.c_str());
  }
  PathParts parts(name);
  if (parts.empty()) return false;
  parts.stripExtension();
  const std::string key = lowerAnsi(parts.last());
  if (m_textures.count(key)) {
    return logError("Can't register external texture [%s]: Texture already registered in game DB",
                    name.c_str());
  }
  if (!g_paths) return false;
  const std::string path = g_paths->get(PATH_EXTERNAL_ROOT) + "\\" + name;
  // A missing image is no error: the caller goes on without it.
  const uint32_t attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  FileMapView view;
  if (!view.ownMapping().open(path, false) || !view.map(0, 0)) return false;
  ImageBuffer image;
  if (!image.loadFromMap(view, false)) return false;
  auto texture = std::make_unique<ManagedTexture>();
  texture->name = key;
  texture->width = image.width();
  texture->height = image.height();
  texture->importFlags = flags;
  m_textures[key] = std::move(texture);
  logSystem("Import external texture [%s].", name.c_str());
  return true;
}
