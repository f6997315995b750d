// The ".rain" header record, field by field.
#include "world/rain_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "core/value_limits.h"

namespace {

constexpr int32_t kTextureField = 128;

// A failed read leaves the name as it was. Stopping at 127 characters also bounds a field that has
// no zero byte.
void readTextureName(FieldReader& r, std::string& name) {
  char field[kTextureField];
  r.bytes(field, kTextureField);
  if (!r) return;
  name.assign(field, strnlen(field, RainSetup::kTextureNameMax));
}

void writeTextureName(FieldWriter& w, const std::string& name) {
  // Zeroed first, so the padding is defined and the last byte stays 0 even for a cut name.
  char field[kTextureField] = {};
  memcpy(field, name.data(), std::min(name.size(), RainSetup::kTextureNameMax));
  w.bytes(field, kTextureField);
}

template <typename Io, typename Setup>
void vector3Fields(Io& io, Setup& s) {
  io.field("userMin").f32(s.userMin.x).f32(s.userMin.y).f32(s.userMin.z);
  io.field("userMax").f32(s.userMax.x).f32(s.userMax.y).f32(s.userMax.z);
}

// The numeric part (offsets 0 to 115), shared by the reader and the writer;
// the reader names each field for its refusal line.
template <typename Io, typename Setup>
void numericFields(Io& io, Setup& s) {
  // The order of these calls is the file layout, for reading and writing alike. They cover 116
  // bytes; the two 128-byte texture names bring the record to 372.
  io.field("density").f32(s.density).field("dropRandomLow").f32(s.dropRandomLow);
  io.field("dropRandomHigh").f32(s.dropRandomHigh).field("dropValueBase").i32(s.dropValueBase);
  io.field("dropFrames").i32(s.dropFrames).field("dropFramesAcross").i32(s.dropFramesAcross);
  io.field("samplesPerUnit").i32(s.samplesPerUnit).field("dropConstantX").f32(s.dropConstantX);
  io.field("dropConstantY").f32(s.dropConstantY).field("reserved").f32(s.reserved);
  io.field("dropValueScale").i32(s.dropValueScale).field("dropColor");
  for (int i = 0; i < 4; ++i) io.f32(s.dropColor[i]);
  io.field("rippleConstantX").f32(s.rippleConstantX).field("rippleConstantY").f32(s.rippleConstantY);
  io.field("rippleConstantZ").f32(s.rippleConstantZ).field("rippleRate").i32(s.rippleRate);
  io.field("rippleColor");
  for (int i = 0; i < 4; ++i) io.f32(s.rippleColor[i]);
  vector3Fields(io, s);
}

// NaN is tested first because it has no nearest limit to be moved to, so the default stands in for
// it.
float drawable(float value, float fresh) {
  return std::isnan(value) ? fresh : boundedValue(value, kRainSetupLimit);
}

int32_t drawable(int32_t value) {
  const int32_t limit = int32_t(kRainSetupLimit);
  return std::max(-limit, std::min(limit, value));
}

// The drops' and ripples' values as the cells' meshes and the draw use
// them: finite and within the limit.
void keepDrawable(RainSetup& s) {
  // A default set-up supplies the fallback for each float. The user bounds and samplesPerUnit are
  // left out here; RainTracePlan::make checks the bounds and samples it is given.
  const RainSetup fresh;
  for (float RainSetup::*field :
       {&RainSetup::density, &RainSetup::dropRandomLow, &RainSetup::dropRandomHigh,
        &RainSetup::dropConstantX, &RainSetup::dropConstantY, &RainSetup::reserved,
        &RainSetup::rippleConstantX, &RainSetup::rippleConstantY, &RainSetup::rippleConstantZ}) {
    s.*field = drawable(s.*field, fresh.*field);
  }
  for (int i = 0; i < 4; ++i) {
    s.dropColor[i] = drawable(s.dropColor[i], fresh.dropColor[i]);
    s.rippleColor[i] = drawable(s.rippleColor[i], fresh.rippleColor[i]);
  }
  // Integers have no NaN, so they are only clamped: 20000 becomes 10000.
  for (int32_t RainSetup::*field :
       {&RainSetup::dropValueBase, &RainSetup::dropFrames, &RainSetup::dropFramesAcross,
        &RainSetup::dropValueScale, &RainSetup::rippleRate}) {
    s.*field = drawable(s.*field);
  }
}

}  // namespace

int32_t RainSetup::read(DataStream& stream) {
  FieldReader r(stream);
  numericFields(r, *this);
  readTextureName(r.field("dropTexture"), dropTexture);
  readTextureName(r.field("rippleTexture"), rippleTexture);
  if (!r) logError("Can't read rain set-up: %s", readFault(r).c_str());
  // Runs after a failed read as well, since fields before the fault may already hold values from
  // the file. The caller still gets the error from result().
  keepDrawable(*this);
  return r.result();
}

int32_t RainSetup::write(DataStream& stream) const {
  FieldWriter w(stream);
  // The numeric part and then both names, drop before ripple, must match the order in read.
  numericFields(w, *this);
  writeTextureName(w, dropTexture);
  writeTextureName(w, rippleTexture);
  return w.result();
}

int32_t RainHeader::read(DataStream& stream) {
  FieldReader r(stream);
  uint16_t length = 0;
  r.field("name").u16(length);
  char bytes[kNameMax] = {};
  // A stored length of 200 keeps 127 bytes and leaves 73, which the loop below skips as 64 and
  // then 9. Without the skip, the set-up would be read from the middle of the name.
  const int32_t kept = std::min<int32_t>(length, int32_t(kNameMax));
  r.bytes(bytes, kept);
  // The rest of an over-long name is skipped, but it must be there.
  for (int32_t skip = length - kept; r && skip > 0;) {
    char spill[64];
    const int32_t n = std::min<int32_t>(skip, int32_t(sizeof spill));
    r.bytes(spill, n);
    skip -= n;
  }
  if (!r) {
    logError("Can't read rain header: %s", readFault(r).c_str());
    return r.result();
  }
  // The name ends at its first zero byte, even when the stored length is greater.
  name.assign(bytes, strnlen(bytes, size_t(kept)));
  // Adds the set-up's result to the header's own, so one return value covers both parts.
  r.add(setup.read(stream));
  return r.result();
}

int32_t RainHeader::write(DataStream& stream) const {
  FieldWriter w(stream);
  // The cut length is what gets stored, so a name of 130 bytes is written as 127 and reading it
  // back has nothing to skip.
  const size_t length = std::min(name.size(), kNameMax);
  w.u16(uint16_t(length)).bytes(name.data(), int32_t(length));
  w.add(setup.write(stream));
  return w.result();
}
