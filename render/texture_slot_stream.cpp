// The stream form of a texture slot as the records of its owners (material
// data and others) carry it.
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "platform/text.h"
#include "render/texture_slot.h"

namespace {

// The device's table when no render core is connected.
constexpr int32_t kDefaultAddressModeCount = 4;

}  // namespace

int TextureSlot::read(DataStream& stream) {
  // Held handlers go back before any field changes. With enabled cleared here, each early return
  // below leaves a disabled slot.
  release(1);
  enabled = false;
  FieldReader r(stream);
  uint8_t enabledByte = 0;
  r.u8(enabledByte);
  if (!r) {
    logError("Texture handler format broken");
    return -1;
  }
  // A disabled slot is this single byte in the stream, matching write.
  if (!enabledByte) return r.result();

  int32_t frame = 0;
  uint32_t kindValue = 0, u = 0, v = 0;
  uint8_t alpha = 0;
  std::string text;
  TextureSlotServices* services = textureSlotServices();
  const int32_t modes = services ? services->addressModeCount() : kDefaultAddressModeCount;
  // The order must mirror write: frame, kind, the two address indexes, alpha flag, name.
  r.i32(frame).u32(kindValue).u32(u).u32(v).u8(alpha).text16(text, size_t(kNameMax));
  // The indexes are read unsigned, so a stored -1 arrives as 4294967295 and fails the same test as
  // an index past the table.
  r.check(frame >= 0 && kindValue <= 2 && u < uint32_t(modes) && v < uint32_t(modes));
  if (!r) {
    logError("Texture handler format broken");
    return -1;
  }
  if (text.empty() || text[0] == 0) {
    logError(" Found empty texture handler!!!");
    return kEmptyName;
  }

  // The zero fill supplies the terminator, since the loop writes none and stops at the first null
  // character in the text.
  std::memset(name, 0, sizeof name);
  std::memset(setupName, 0, sizeof setupName);
  for (size_t i = 0; i < text.size() && text[i]; ++i) {
    name[i] = setupName[i] = platform::toLowerAnsi(text[i]);
  }
  // Set only once everything has been checked. No handler is attached here; that is left to
  // allocate.
  enabled = true;
  currentFrame = frame;
  kind = int32_t(kindValue);
  addressU = int32_t(u);
  addressV = int32_t(v);
  flag = alpha;
  return r.result();
}

int TextureSlot::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u8(enabled ? 1 : 0);
  if (enabled) {
    // What is written is the lookup name, not setupName. strnlen caps it at 255 characters even if
    // the buffer has no terminator.
    w.i32(currentFrame)
        .u32(uint32_t(kind))
        .u32(uint32_t(addressU))
        .u32(uint32_t(addressV))
        .u8(flag)
        .text16(std::string(name, strnlen(name, kNameMax)));
  }
  return w.result();
}
