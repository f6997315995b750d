// The item record: every part of an interface item written to a stream in
// one fixed order and read back into an existing item. Modules save their
// items with it, and the registry clones an item through it.
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "core/text_fields.h"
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
  // One line says why a record is refused: the block's own reader, or this
  // one naming the block.
  RecordRefusal refusal;
  const char* field = "flags";
  auto refuse = [&](int32_t result) {
    return refusal.refuse(result, "SF [%s] item record is truncated or invalid in its %s",
                          name.c_str(), field);
  };
  FieldReader r(stream);
  r.u32(flags).u32(flags2);
  if (!r) return refuse(r.result());
  pendingOverTime = 0.0;
  flags2 &= ~kInOwnHandler;
  field = "name";
  std::string stored;
  readCutText(r, 2, stored, kSfRecordNameMax);
  if (!r) return refuse(r.result());
  name.swap(stored);
  auto block = [&](const char* what, auto&& read) {
    if (!r) return;
    field = what;
    r.add(read());
  };
  block("event stack", [&] { return eventStacks.read(stream); });
  block("transform", [&] { return transform.read(stream); });
  block("link", [&] { return link.read(stream); });
  block("frame animations", [&] { return frames.read(stream); });
  if (!r) return refuse(r.result());
  field = "colour and alpha values";
  float values[7] = {};
  for (float& v : values) r.f32(v);
  if (!r) return refuse(r.result());
  std::memcpy(colour, values, sizeof colour);
  maxAlpha = values[4];
  renderAlphaMult = values[5];
  inheritedAlpha = values[6];
  block("image slot", [&] { return imageSlot.read(stream); });
  block("mask slot", [&] { return maskSlot.read(stream); });
  block("text", [&] { return text.read(stream); });
  block("shadow", [&] { return text.readShadow(stream); });
  block("particles", [&] { return particles.read(stream); });
  block("scroll", [&] { return scroll.read(stream); });
  block("effect", [&] { return effect.read(stream); });
  block("user values", [&] { return readUserValues(stream); });
  if (!r) return refuse(r.result());
  field = "mouse order and style";
  std::string styleName;
  r.i32(mouseOrder);
  readCutText(r, 2, styleName, kStyleMax);
  if (!r) return refuse(r.result());
  style.swap(styleName);
  block("event handlers", [&] { return events.read(stream); });
  if (!r) return refuse(r.result());
  return r.result();
}
