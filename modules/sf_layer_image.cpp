// The 192-byte image block and the names of the module data records.
#include "modules/sf_layer_image.h"

#include <algorithm>

#include "core/field_io.h"

// Decodes image blocks (128 bytes of texture name, then 64 of numbers) and u16-prefixed names from
// a FieldReader.
void SFLayerImage::read(FieldReader& r) {
  char name[kTextureBytes] = {};
  r.bytes(name, kTextureBytes);
  if (r) texture.assign(name, std::find(name, name + kSfNameMax, '\0'));
  r.i32(x).i32(y).i32(w).i32(h).f32(alpha).u32(blend).u32(order).i32(rx).i32(ry);
  r.f32(angle).f32(fps).u32(atlasFlags);
  for (float& v : atlas) r.f32(v);
}

FieldReader& readSfName(FieldReader& r, std::string& out) {
  uint16_t length = 0;
  r.u16(length);
  const int32_t left = r.remaining();
  // Checked before any name byte is taken; on failure `out` keeps its old value.
  if (!r || left < 0 || length > left) return r.fail();
  char kept[kSfNameMax] = {};
  const uint16_t keep = std::min<uint16_t>(length, uint16_t(kSfNameMax));
  r.bytes(kept, keep);
  // A length of 200 keeps 127 bytes and skips 64, then 9, leaving the reader at the next field.
  for (uint16_t skipped = uint16_t(length - keep); r && skipped > 0;) {
    char scrap[64];
    const uint16_t n = std::min<uint16_t>(skipped, uint16_t(sizeof scrap));
    r.bytes(scrap, n);
    skipped = uint16_t(skipped - n);
  }
  if (r) out.assign(kept, keep);
  return r;
}
