// The procedural targets' stand-in: the call record and its answers.
#include "render/proc_hdr_targets.h"

#include <cstdio>

#include "core/log.h"
#include "render/dx_texture_handler.h"
#include "render/texture_slot.h"

namespace {

// A null target is recorded as the word null, so it never gets dereferenced here.
std::string targetName(const DXTextureHandler* target) { return target ? target->name : "null"; }

}  // namespace

// The line is recorded before the answer is looked up, so a call set to fail still shows in
// `calls`. The answer is true unless `failing` holds exactly this operation word.
bool ProcHdrTargetsStandIn::answer(const std::string& operation, const std::string& line) {
  calls.push_back(line);
  return failing.count(operation) == 0;
}

bool ProcHdrTargetsStandIn::downscaleBackBuffer(TextureSlot& target, int32_t power) {
  return answer("downscale", "downscale " + std::string(target.name) + " " + std::to_string(power));
}

bool ProcHdrTargetsStandIn::renderGaussianBlur(TextureSlot& source, DXTextureHandler* target,
                                               float offsetX, float offsetY, float coefficient,
                                               int32_t taps, int32_t power) {
  // This returns ahead of `answer`, so a blur refused for its source leaves no line in `calls`.
  if (!source.currentHandler()) {
    return logError("Can't generate [%s] procedure texture: source not allocated", source.name);
  }
  char values[96];
  // %g drops trailing zeros: offsets 0.5 and 0, coefficient 1.25, 5 taps and power -1 give " 0.5,0
  // 1.25 5 -1". Longer text is cut at the buffer's size.
  std::snprintf(values, sizeof values, " %g,%g %g %d %d", offsetX, offsetY, coefficient, int(taps),
                int(power));
  return answer("blur", "blur " + std::string(source.name) + ">" + targetName(target) + values);
}

bool ProcHdrTargetsStandIn::renderBrightPass(TextureSlot& source, DXTextureHandler* target) {
  return answer("bright", "bright " + std::string(source.name) + ">" + targetName(target));
}

bool ProcHdrTargetsStandIn::renderPoissonDepthOfField(TextureSlot& scene, TextureSlot& blurred,
                                                      DXTextureHandler* target) {
  return answer("poisson", "poisson " + std::string(scene.name) + "+" + blurred.name + ">" +
                               targetName(target));
}
