// The save file's header and trailer, and the check of save names that
// come from scripts.
#include "world/save_file.h"

#include <cstring>
#include <vector>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "files/image_buffer.h"
#include "render/screenshot_settings.h"

namespace {

constexpr int kScreenshotQuality = 60;
// The trailer after the title: n, the tag, marker, S, marker.
constexpr int32_t kTrailerFixedBytes = 20;
// The marker, S and the marker.
constexpr int32_t kSaveUntaggedTrailerBytes = 12;

// The u32 at a position of the stream; false when it cannot be read.
bool readWordAt(DataStream& stream, int32_t position, uint32_t& value) {
  if (position < 0 || !stream.seekTo(position)) return false;
  return bool(FieldReader(stream).u32(value));
}

}  // namespace

SaveHeader::SaveHeader() : image(std::make_unique<ImageBuffer>()) {}

SaveHeader::~SaveHeader() = default;

int32_t SaveHeader::write(DataStream& stream) {
  screenshotSize = 0;
  FieldWriter w(stream);
  if (screenshotSettings().useScreenshot) {
    if (!image || !image->pixels()) {
      logError("Screen shot is invalid. Need insert invalid image");
      return -1;
    }
    std::vector<uint8_t> jpeg;
    if (!image->encodeJpeg(kScreenshotQuality, jpeg) || jpeg.size() > uint32_t(INT32_MAX)) {
      logError("Screen shot is invalid. Need insert invalid image");
      return -1;
    }
    screenshotSize = uint32_t(jpeg.size());
    w.bytes(jpeg.data(), int32_t(jpeg.size()));
  }
  w.u32(marker).f64(storedTime);
  return w.result();
}

int32_t SaveHeader::read(DataStream& stream) {
  if (!saveTrailerValid(readSaveTrailer(stream, title))) return -1;
  uint32_t size = 0;
  if (!readWordAt(stream, stream.size() - 8, size)) return -1;
  screenshotSize = size;
  if (!stream.seekTo(0)) return -1;
  FieldReader r(stream);
  // A file saved without a screenshot has none to decode, whatever the
  // setting says now.
  if (screenshotSettings().useScreenshot && screenshotSize > 0) {
    if (!image) image = std::make_unique<ImageBuffer>();
    image->clear();
    MemoryStream jpeg;
    if (!jpeg.reserve(int32_t(screenshotSize))) return -1;
    std::vector<uint8_t> bytes(screenshotSize);
    r.bytes(bytes.data(), int32_t(screenshotSize));
    if (!r) return r.result();
    jpeg.write(bytes.data(), int32_t(bytes.size()));
    jpeg.seekTo(0);
    if (!image->loadFromStream(jpeg, false)) return -1;
  } else {
    // The trailer check saw the marker at S, so S lies inside the stream.
    if (!stream.seekTo(int32_t(screenshotSize))) return -1;
    r.add(int32_t(screenshotSize));
  }
  r.u32(marker).f64(storedTime);
  return r.result();
}

uint32_t readSaveTrailer(DataStream& stream, std::u16string& title) {
  const int32_t size = stream.size();
  if (size < kSaveMinFileSize) return 0;
  uint32_t tag = 0;
  if (!readWordAt(stream, size - 16, tag)) return kSaveTrailerBroken;
  if (tag == kSaveTitleTag) {
    uint32_t n = 0;
    if (!readWordAt(stream, size - kTrailerFixedBytes, n)) return kSaveTrailerBroken;
    if (n > kSaveTitleMax || int64_t(n) * 2 + kTrailerFixedBytes > size) return kSaveTrailerBroken;
    char16_t units[kSaveTitleMax + 1] = {};
    if (!stream.seekTo(size - kTrailerFixedBytes - int32_t(n) * 2)) return kSaveTrailerBroken;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t unit = 0;
      if (!FieldReader(stream).u16(unit)) return kSaveTrailerBroken;
      units[i] = char16_t(unit);
    }
    title.assign(units);
  }
  uint32_t shotSize = 0;
  if (!readWordAt(stream, size - 8, shotSize)) return kSaveTrailerBroken;
  if (int64_t(size) < int64_t(shotSize) + 4) return kSaveTrailerBroken;
  uint32_t last = 0, middle = 0, first = 0;
  const bool valid = readWordAt(stream, size - 4, last) && readWordAt(stream, size - 12, middle) &&
                     readWordAt(stream, int32_t(shotSize), first) && last == kSaveMarker &&
                     middle == kSaveMarker && first == kSaveMarker;
  stream.seekTo(0);
  return valid ? kSaveTrailerValid : kSaveTrailerBroken;
}

int32_t saveTrailerStart(DataStream& stream) {
  const int32_t size = stream.size();
  uint32_t tag = 0, n = 0;
  if (size < kSaveMinFileSize || !readWordAt(stream, size - 16, tag)) return -1;
  // Without the tag the check reads only the marker, S and the marker of
  // the last 12 bytes; a trailer may hold no more than those.
  if (tag != kSaveTitleTag) return size - kSaveUntaggedTrailerBytes;
  if (!readWordAt(stream, size - kTrailerFixedBytes, n) || n > kSaveTitleMax) return -1;
  return size - kTrailerFixedBytes - int32_t(n) * 2;
}

int32_t saveBodyLength(const uint8_t* bytes, int32_t available) {
  // Flag byte, stored length, uncompressed length.
  constexpr int32_t kBlockHeader = 9;
  if (!bytes || available <= kBlockHeader) return available;
  MemoryStream view(bytes, available);
  uint8_t flag = 0;
  uint32_t stored = 0, unpacked = 0;
  if (!FieldReader(view).u8(flag).u32(stored).u32(unpacked) || flag != 1) return available;
  if (int64_t(stored) + kBlockHeader > int64_t(available)) return available;
  return int32_t(stored) + kBlockHeader;
}

int32_t writeSaveTrailer(DataStream& stream, const std::u16string& title,
                         uint32_t screenshotSize) {
  FieldWriter w(stream);
  for (char16_t unit : title) w.u16(uint16_t(unit));
  w.u32(uint32_t(title.size()))
      .u32(kSaveTitleTag)
      .u32(kSaveMarker)
      .u32(screenshotSize)
      .u32(kSaveMarker);
  return w.result();
}

bool saveNameAllowed(const char* name) {
  if (!name || !*name) return logError("Invalid save name: the name is empty");
  const std::string text(name);
  if (text.find_first_of("\\/") != std::string::npos) {
    return logError("Invalid save name [%s]: folder separators are not allowed", name);
  }
  if (text.find(':') != std::string::npos) {
    return logError("Invalid save name [%s]: drive prefixes are not allowed", name);
  }
  if (text == "." || text == "..") {
    return logError("Invalid save name [%s]: folder names are not allowed", name);
  }
  return true;
}
