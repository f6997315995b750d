// Recognising an image's format from its bytes, saving in the three kinds,
// and the export settings.
#include "files/image_files.h"

#include <png.h>

#include "core/config_store.h"
#include "core/file_mapping.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_parts.h"
#include "files/image_buffer.h"
#include "files/png_image.h"
#include "platform/text.h"

ExportSettings g_exportSettings;

// Builds the settings in a local that starts from the struct's defaults, then replaces the global
// in one assignment. Without a configuration store the global therefore goes back to the defaults
// instead of keeping earlier values.
void readExportSettings() {
  ExportSettings s;
  if (g_config) {
    s.jpgQuality = g_config->readFloat("export", "jpg_quality", 90.0f);
    s.flashLosslessMaxSide = g_config->readFloat("export", "flash_lossless_max_side", 800.0f);
    // Falls back to the quality read two lines above, so the order matters: with jpg_quality 75
    // and no flash_jpg_quality, both end up at 75.
    s.flashJpgQuality = g_config->readFloat("export", "flash_jpg_quality", s.jpgQuality);
    s.flashLossless = g_config->readBool("export", "flash_lossless", false);
    s.cursorCenterTexelAlpharef = g_config->readInt("export", "cursor_center_texel_alpharef", 255);
    s.minHitSize = g_config->readInt("export", "min_hit_size", 8);
  }
  // Clears the lowest bit to keep the value even: 9 becomes 8, 1 becomes 0.
  s.minHitSize &= ~1;
  g_exportSettings = s;
}

// The null result doubles as the test for an unknown kind in saveToFile.
const char* defaultImageExtension(int kind) {
  switch (kind) {
    case ImageBuffer::SAVE_TGA: return ".tga";
    case ImageBuffer::SAVE_JPEG: return ".jpg";
    case ImageBuffer::SAVE_PNG: return ".png";
    default: return nullptr;
  }
}

bool ImageBuffer::loadFromMemory(const void* bytes, int32_t count, bool jpegWithAlpha) {
  if (!bytes || count <= 0) return logError("Can't load image: no data");
  MemoryStream stream(bytes, count);
  uint8_t signature[8];
  // Fewer than 8 bytes only logs here; the TGA and JPEG checks below still run.
  if (stream.readExact(signature, 8) < 0) {
    logError("PNG READER: File could not be read");
  } else if (png_sig_cmp(signature, 0, 8) == 0) {
    // The signature check consumed 8 bytes, and the PNG reader gets the stream from its start.
    stream.seekTo(0);
    PngImage png;
    return readPngImage(stream, png) && loadPngImage(png, false, false);
  }
  auto* data = static_cast<const uint8_t*>(bytes);
  TgaResult tga = loadTga(data, count);
  // Only a refusal passes the bytes on to the JPEG check. Any other result is final, so a TGA that
  // was recognised but failed to load is not tried as something else.
  if (tga != TGA_REFUSED) return tga == TGA_LOADED;
  if (count > 1 && data[0] == 0xFF && data[1] == 0xD8) return decodeJpeg(data, count, jpegWithAlpha);
  return logError("Can't load image: unknown format of [%i] bytes", count);
}

bool ImageBuffer::loadFromStream(MemoryStream& stream, bool jpegWithAlpha) {
  return loadFromMemory(stream.buffer(), stream.size(), jpegWithAlpha);
}

bool ImageBuffer::loadFromMap(const FileMapView& view, bool jpegWithAlpha) {
  if (!view.data() || view.length() <= 0) return false;
  return loadFromMemory(view.data(), view.length(), jpegWithAlpha);
}

bool ImageBuffer::loadAlphaFromView(const FileMapView& view, bool oneChannel) {
  if (!view.data() || view.length() <= 0) return false;
  MemoryStream stream(view.data(), view.length());
  return loadPngAlpha(stream, oneChannel);
}

bool ImageBuffer::save(DataStream& stream, int kind, int quality) {
  switch (kind) {
    case SAVE_TGA:
      // A TGA header stores width and height in 16 bits each, so 65535 is the largest side.
      if (m_width > 0xFFFF || m_height > 0xFFFF) {
        return logError("Can't save image [%ix%i] as TGA: too large", m_width, m_height);
      }
      // The header always describes the pixels that follow.
      prepareTgaHeader();
      if (stream.writeExact(m_block.data(), kHeaderSize + m_size) < 0) {
        return logError("Can't write TGA image [%ix%i]", m_width, m_height);
      }
      return true;
    case SAVE_JPEG:
      // encodeJpeg refuses run-length data, so the pixels are decoded first; if that fails,
      // nothing is encoded.
      return decodeRle() && saveJpeg(stream, quality);
    case SAVE_PNG:
      return decodeRle() && savePng(stream);
    default:
      return logError("Can't save image: unknown kind [%i]", kind);
  }
}

namespace {

// The dot must come after the first character of the last path component: "a.b\c" and "dir\.cfg"
// have no extension, "dir\c.tga" has one.
bool hasExtension(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.find_last_of('.');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return dot != std::string::npos && dot > start;
}

// The length test comes first because the subtraction would wrap around for a text shorter than
// the ending.
bool endsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         platform::compareNoCase(text.substr(text.size() - end.size()), end) == 0;
}

}  // namespace

bool ImageBuffer::saveToFile(const std::string& path, int kind, int quality,
                             const char* extension) {
  const char* fallback = defaultImageExtension(kind);
  if (!fallback) return logError("Can't save image [%s]: unknown kind [%i]", path.c_str(), kind);
  // A path that names its own extension keeps it; otherwise the given or the
  // kind's default extension is appended.
  std::string name = path;
  // A given extension is enforced, the default only fills a gap: "a.png" with ".tga" given becomes
  // "a.png.tga", but with none given it stays "a.png" even for a TGA save.
  if (extension && *extension) {
    if (!endsWithNoCase(name, extension)) name += extension;
  } else if (!hasExtension(name)) {
    name += fallback;
  }
  // Encoding goes to memory first, so a failed encode leaves the disk untouched.
  MemoryStream encoded;
  if (!save(encoded, kind, quality)) return false;
  // The encoded bytes go out as they are (level 9 is never used); missing
  // folders of the path are made.
  if (!encoded.writeBlockToPath(PathParts(name), false, 9)) {
    return logError("Can't create image file [%s]", name.c_str());
  }
  return true;
}
