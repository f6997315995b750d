// The texture manager's handler array and its passes: lookup and creation
// by name, attaching to slots, allocate-all, the releases and destruction,
// and the file database side of the handlers' services.
#include "render/texture_manager.h"

#include <cstring>

#include "core/debug_switches.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "files/file_database.h"
#include "platform/text.h"
#include "render/proc_hdr.h"
#include "render/proc_mirror.h"
#include "render/proc_screenshot.h"
#include "render/proc_tex_map.h"
#include "render/resource_services.h"
#include "render/targa_image_cache.h"
#include "render/texture_function_list.h"
#include "render/texture_settings.h"
#include "render/texture_slot.h"

namespace {

constexpr size_t kNameMax = 255;

int compareName(DXTextureHandler* const& handler, const char* name) {
  return std::strcmp(handler->name.c_str(), name);
}

// Answers an exists-only query for a name that is not registered: nothing
// is created, so the answer points at a handler that stands for no source.
DXTextureHandler* existenceMark() {
  static DXTextureHandler mark;
  return &mark;
}

}  // namespace

TextureManager::TextureManager() : m_imageCache(std::make_unique<TargaImageCacheManager>()) {
  textureHandlerServices() = this;
  // Dilation masks named by texture functions come from the same cache as
  // the images they apply to; the cache disconnects itself when it goes.
  TextureFunctionList::setImageSource(m_imageCache.get());
}

TextureManager::~TextureManager() {
  destroyHandlers();
  if (textureHandlerServices() == this) textureHandlerServices() = nullptr;
}

DXTextureHandler* TextureManager::findHandler(const char* name) const {
  if (!name) return nullptr;
  const int32_t at = m_handlers.findSorted(name, compareName);
  return at < 0 ? nullptr : m_handlers[at];
}

bool TextureManager::insert(DXTextureHandler* handler) {
  int32_t at = 0;
  if (m_handlers.findSorted(handler->name.c_str(), compareName, &at) >= 0 ||
      m_handlers.insert(at, handler) < 0) {
    delete handler;
    return false;
  }
  return true;
}

void TextureManager::registerProceduralHandlers() {
  // A name already taken keeps its handler; the new one is dropped.
  insert(new ProcWhiteMap());
  insert(new ProcScreenShotExport(ProcScreenShotExport::kName));
  insert(new ProcScreenShot());
  for (const char* shot : {"procsavescreenshot0", "procsavescreenshot1", "procsavescreenshot2",
                           "procsavescreenshot3"}) {
    insert(new ProcScreenShotImport(shot));
  }
  insert(new ProcDepth(ProcDepth::kName));
  for (const char* hdr : {"prochdr1", "prochdr2", "prochdr3", "prochdr4", "prochdr5",
                          "procpoissondof", "procshadow1", "procshadow2", "procrainmap"}) {
    insert(new ProcHDR(hdr));
  }
  insert(new ProcMirror());
}

DXTextureHandler* TextureManager::getHandler(const char* name, int32_t request, bool existsOnly) {
  if (!name) return nullptr;
  if (DXTextureHandler* found = findHandler(name)) return found;
  // Handlers keep at most 255 characters; a longer name would be stored
  // under another name than the one its place was searched for.
  if (std::strlen(name) > kNameMax) {
    logError("Can't register texture [%.255s...]: name too long", name);
    return nullptr;
  }
  DXTextureHandler* made = DXTextureHandler::create(name, request);
  if (!made) return nullptr;
  if (existsOnly) {
    delete made;
    return existenceMark();
  }
  return insert(made) ? made : nullptr;
}

bool TextureManager::attachToSlot(int32_t frame, const char* name, TextureSlot& slot,
                                  uint32_t options) {
  if (!slot.enabled) return false;
  const int32_t request = (options & DXTextureHandler::kOptionMovie)
                              ? DXTextureHandler::kRequestCompressed
                              : DXTextureHandler::kRequestAutomatic;
  DXTextureHandler* handler = getHandler(name, request, false);
  return handler && handler->attach(frame, slot, options);
}

bool TextureManager::allocateAll(bool force, bool showProgress) {
  const bool caching = textureCaching();
  const auto eligible = [caching](const DXTextureHandler& h) {
    return h.references > 0 && !h.texture &&
           !(h.options & DXTextureHandler::kOptionManualAllocation) &&
           !(caching && h.lastUse < 0.0);
  };
  int32_t total = 0;
  if (showProgress) {
    for (DXTextureHandler* h : m_handlers) total += eligible(*h) ? 1 : 0;
    if (total < 1) total = 1;
  }
  bool ok = true;
  int32_t done = 0;
  for (int32_t i = 0; i < m_handlers.count(); ++i) {
    DXTextureHandler& h = *m_handlers[i];
    if (!eligible(h)) continue;
    if (force || (h.options & DXTextureHandler::kOptionRenderTarget)) {
      if (!h.allocate()) ok = logSystemError("Can't allocate texture handler [%s]", h.name.c_str());
    }
    if (showProgress) resourceProgressStep(kAllocateStage, float(++done) / float(total));
  }
  if (showProgress) resourceProgressStep(kAllocateStage, 1.0f);
  allocated = true;
  return ok;
}

void TextureManager::releaseUnused() {
  const auto unused = [](const DXTextureHandler& h) { return !h.texture && h.references == 0; };
  int32_t total = 0;
  for (DXTextureHandler* h : m_handlers) total += unused(*h) ? 1 : 0;
  if (total < 1) total = 1;
  int32_t done = 0;
  for (int32_t i = 0; i < m_handlers.count(); ++i) {
    DXTextureHandler& h = *m_handlers[i];
    if (!unused(h)) continue;
    h.release();
    h.ageingDeadline = 0.0;
    resourceProgressStep(kReleaseStage, float(++done) / float(total));
  }
  resourceProgressStep(kReleaseStage, 1.0f);
  allocated = false;
}

void TextureManager::releaseAllTextures() {
  if (resourceLog()) logSystem("Deallocate all textures");
  for (int32_t i = 0; i < m_handlers.count(); ++i) m_handlers[i]->release();
  allocated = false;
}

void TextureManager::destroyHandlers() {
  for (int32_t i = 0; i < m_handlers.count(); ++i) delete m_handlers[i];
  m_handlers.release();
  ageingCursor = 0;
  m_imageCache->destroyEntries();
}

bool TextureManager::textureCaching() { return textureSettings().enableTextureCaching; }

bool TextureManager::resourceLog() { return debugSwitch(DEBUG_RESOURCE_LOG); }

bool TextureManager::hasFile(const std::string& name, const char* extension) {
  // The database keeps its names in lower case.
  return g_fileDatabase &&
         g_fileDatabase->findFile(extension, platform::lowerAnsi(name).c_str(), "") != 0;
}

bool TextureManager::readFile(const std::string& name, const char* extension,
                              std::vector<uint8_t>& out) {
  out.clear();
  if (!g_fileDatabase) return false;
  const uint32_t id = g_fileDatabase->findFile(extension, platform::lowerAnsi(name).c_str(), "");
  MemoryStream bytes;
  if (id == 0 || !g_fileDatabase->readResource(bytes, id)) return false;
  if (bytes.size() > 0) out.assign(bytes.buffer(), bytes.buffer() + bytes.size());
  return true;
}

void TextureManager::dropImageUse(DXTextureHandler& handler) {
  m_imageCache->releaseUse(handler.name.c_str());
}
