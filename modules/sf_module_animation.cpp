// A module animation's frame position, the names of its frame layers and
// items, and its saved form.
#include "modules/sf_module_animation.h"

#include <cmath>
#include <cstdio>

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "modules/sf_module_call_record.h"
#include "ui/still_frame_easing.h"

namespace {

// Times beyond this many frames are held there: the frame numbers stay
// integers however long an animation has run or whatever a saved game says.
constexpr double kSfaFrameLimit = double(1 << 30);

}  // namespace

SFModuleAnimation::Position SFModuleAnimation::frameAt() const {
  Position p;
  // A negative count (a damaged saved game) counts as no frames.
  const int32_t n = frameCount > 0 ? frameCount : 0;
  double t = std::fabs(double(speed)) * time;
  if (!(t >= 0.0)) t = 0.0;
  if (t > kSfaFrameLimit) t = kSfaFrameLimit;
  int32_t current = int32_t(t);
  int32_t next = current + 1;
  double f = t - double(current);
  p.result = current;
  // A loop needs at least one frame after its start.
  const int32_t loopLength = loopStart >= 0 && loopStart < n ? n - loopStart : 0;
  p.looping = loopLength > 0;
  if (next >= n) {
    if (!p.looping) {
      current = n - 1;
      next = n;
      f = speed < 0.0f ? 1.0 : 0.0;
      t = double(n - 1);
      p.result = current;
    } else {
      const double L = double(loopLength);
      const double d = ((t - double(n - 1)) * L / double(n) + L - 1.0) / L;
      const double looped = L * (d - std::floor(d));
      current = int32_t(looped);
      next = current + 1;
      f = looped - double(current);
      p.result = current;
      if (current >= loopLength) current -= loopLength;
      if (next >= loopLength) next -= loopLength;
      current += loopStart;
      next += loopStart;
      t = looped;
    }
  }
  p.showNext = smooth && f > 0.0 && f < 1.0;
  p.showCurrent = !smooth || f <= 1.0;
  if (speed < 0.0f) {
    next = int32_t(double(n) - t);
    current = next - 1;
    f = 1.0 - f;
    if (!smooth) {
      p.showNext = f > 0.0;
      p.showCurrent = f == 0.0;
    }
  }
  p.current = current;
  p.next = next;
  p.fraction = float(f);
  return p;
}

void SFModuleAnimation::layerName(char* out, size_t size, const std::string& prefix, int32_t frame,
                                  int32_t subLayer) {
  const char* lead = frame == 0 ? "" : prefix.c_str();
  if (subLayer < 0) {
    std::snprintf(out, size, "%s%i", lead, frame);
  } else {
    std::snprintf(out, size, "%s%i_%i", lead, frame, subLayer);
  }
}

void SFModuleAnimation::itemName(char* out, size_t size, const std::string& tag, bool next,
                                 int32_t subLayer) {
  const char* lead = next ? "tgt_" : "";
  if (subLayer < 0) {
    std::snprintf(out, size, "%s%s", lead, tag.c_str());
  } else {
    std::snprintf(out, size, "%s%i_%s", lead, subLayer, tag.c_str());
  }
}

int32_t SFModuleAnimation::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(blend);
  writeSfModuleCall(w, endCall);
  w.text16(id).text16(path).text16(prefix);
  w.f32(speed).f64(time).u32(uint32_t(frameCount)).u32(uint32_t(loopStart)).flag8(smooth);
  return w.result();
}

int32_t SFModuleAnimation::read(DataStream& stream, const SFModuleScript* module) {
  FieldReader r(stream);
  SFModuleAnimation in;
  uint32_t frames = 0, loop = 0;
  r.u32(in.blend);
  readSfModuleCall(r, in.endCall);
  readCutText(r, 2, in.id, SFModuleAnimation::kNameMax);
  readCutText(r, 2, in.path, SFModuleAnimation::kNameMax);
  readCutText(r, 2, in.prefix, SFModuleAnimation::kNameMax);
  r.f32(in.speed).f64(in.time).u32(frames).u32(loop).flag8(in.smooth);
  if (!r) return r.result();
  if (in.blend >= uint32_t(kEasingCount)) {
    logError("Invalid blend function index [%u] for animation [%s]", in.blend, in.id.c_str());
    return r.fail().result();
  }
  in.frameCount = int32_t(frames);
  in.loopStart = int32_t(loop);
  // The saved locked byte is kept; the lock count knows nothing of it.
  endCall.clear(module);
  *this = std::move(in);
  return r.result();
}
