// The interface fonts: header reading, find-or-create and on-demand loading.
#include "render/font_resource.h"

#include "core/game_time.h"
#include "core/log.h"
#include "core/missing_resources.h"
#include "files/file_database.h"
#include "render/render_core.h"

namespace {
// Finds or creates fonts by name and reads a font's glyph table only when it is first asked for.
// requestFont enters an item in the manager after checking for its file, and fontGlyphTable later
// loads the header through the holder, for which readFontHeader is installed as the reader. This
// pointer, while set, takes precedence over the render core's font manager in activeFontData.
FontData* g_fontResourceOverride = nullptr;
}

int32_t readFontHeader(const char* name, DataStream& stream,
                       ResourceHolder<ZelkFontHandler>& holder) {
  // The unique_ptr frees the resource on both early returns; the holder becomes its owner only at
  // release(), once a table exists.
  std::unique_ptr<FontGlyphResource> font(new FontGlyphResource());
  const int32_t result = FontGlyphTable::create(stream, font->glyphTable);
  if (result < 0) return result;
  if (!font->glyphTable) return result;  // the holder reports the missing resource
  holder.resource = font.release();
  return result;
}

void installFontHeaderReader() { ZelkFontHandler::headerReader() = &readFontHeader; }
void uninstallFontHeaderReader() { ZelkFontHandler::headerReader() = nullptr; }

FontData::Item* requestFont(FontData& fonts, const char* name) {
  // Fonts found here always read their glyph tables.
  if (!ZelkFontHandler::headerReader()) installFontHeaderReader();
  const char* text = name ? name : "";
  // Built before the search because the look-up needs the name in the form the holder keeps it; on
  // a hit this item is discarded.
  auto* item = new FontData::Item(kFontResourceKind, text);
  ResourceHolder<ZelkFontHandler>& holder = item->holder;
  if (FontData::Item* found = fonts.find(holder.name())) {
    delete item;
    return found;
  }
  const ResourceKind& kind = holder.kind();
  if (kind.headerExtension && *kind.headerExtension) {
    // A null file database counts as a missing file too.
    const bool present =
        g_fileDatabase && g_fileDatabase->findFile(kind.headerExtension, holder.name(), kind.group);
    if (!present) {
      // The marked item is still inserted below, so a later request for the same name finds it and
      // neither repeats the look-up nor logs again.
      holder.flags |= ResourceHolderBase::kBusy;
      logResourceError("Fail while create %s [%s]: Resource file [%s%s] not found", kind.title,
                       holder.name(), holder.name(), kind.headerExtension);
      noteMissingResource(std::string(holder.name()) + kind.headerExtension);
    }
  }
  // A refused item still belongs to this function and must be deleted here.
  if (!fonts.insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

bool loadFontHeader(ResourceHolder<ZelkFontHandler>& holder, DataStream* stream) {
  if (!holder.loadHeader(stream)) return false;
  if (g_gameTime) g_gameTime->real1.resetWhenInactive();
  return true;
}

const FontGlyphTable* fontGlyphTable(FontData::Item& font) {
  ResourceHolder<ZelkFontHandler>& holder = font.holder;
  if (!holder.headerLoaded() && !loadFontHeader(holder)) return nullptr;
  // A bare resource (no reader installed) has no table.
  auto* resource = dynamic_cast<FontGlyphResource*>(holder.resource);
  return resource ? resource->glyphTable.get() : nullptr;
}

FontData* activeFontData() {
  if (g_fontResourceOverride) return g_fontResourceOverride;
  if (g_renderCore && g_renderCore->resources) return g_renderCore->resources->fontData.get();
  return nullptr;
}

// Only the pointer is stored, so the caller keeps ownership and must set null before destroying
// the manager.
void setActiveFontData(FontData* fonts) { g_fontResourceOverride = fonts; }
