// The item record: every part of an interface item written to a stream in
// one fixed order and read back into an existing item. Modules save their
// items with it, and the registry clones an item through it.
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"
#include "geometry/record_fields.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The item's name is held in a buffer of its own length.
constexpr size_t kSfRecordNameMax = 0xFFFF;

}  // namespace

int32_t StillFrameScriptDataItem::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags).u32(flags2);
  writeCutText(w, 2, name, kSfRecordNameMax);
  if (w) w.add(eventStacks.write(stream));
  if (w) w.add(transform.write(stream));
  if (w) w.add(link.write(stream));
  if (w) w.add(frames.write(stream));
  for (float c : colour) w.f32(c);
  w.f32(maxAlpha).f32(renderAlphaMult).f32(inheritedAlpha);
  if (w) w.add(imageSlot.write(stream));
  if (w) w.add(maskSlot.write(stream));
  if (w) w.add(text.write(stream));
  if (w) w.add(text.writeShadow(stream));
  if (w) w.add(particles.write(stream));
  if (w) w.add(scroll.write(stream));
  if (w) w.add(effect.write(stream));
  if (w) w.add(writeUserValues(stream));
  w.i32(mouseOrder);
  writeCutText(w, 2, style, kStyleMax);
  if (w) w.add(events.write(stream));
  return w.result();
}

int32_t StillFrameScriptDataItem::load(DataStream& stream) {
  FieldReader r(stream);
  r.u32(flags).u32(flags2);
  if (!r) return r.result();
  pendingOverTime = 0.0;
  flags2 &= ~kInOwnHandler;
  std::string stored;
  readCutText(r, 2, stored, kSfRecordNameMax);
  if (!r) return r.result();
  name.swap(stored);
  if (r) r.add(eventStacks.read(stream));
  if (r) r.add(transform.read(stream));
  if (r) r.add(link.read(stream));
  if (r) r.add(frames.read(stream));
  float values[7] = {};
  for (float& v : values) r.f32(v);
  if (!r) return r.result();
  std::memcpy(colour, values, sizeof colour);
  maxAlpha = values[4];
  renderAlphaMult = values[5];
  inheritedAlpha = values[6];
  if (r) r.add(imageSlot.read(stream));
  if (r) r.add(maskSlot.read(stream));
  if (r) r.add(text.read(stream));
  if (r) r.add(text.readShadow(stream));
  if (r) r.add(particles.read(stream));
  if (r) r.add(scroll.read(stream));
  if (r) r.add(effect.read(stream));
  if (r) r.add(readUserValues(stream));
  std::string styleName;
  r.i32(mouseOrder);
  readCutText(r, 2, styleName, kStyleMax);
  if (!r) return r.result();
  style.swap(styleName);
  r.add(events.read(stream));
  if (!r) logError("SF [%s] item record is truncated or malformed", name.c_str());
  return r.result();
}
