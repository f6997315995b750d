// The names of the frame's passes and the observer that hears them.
#include "render/frame_passes.h"

namespace frame_passes {
// Holds the observer pointer that each FramePassScope reads, and turns a pass into its printed
// name. The observer is not owned, so whoever sets it must keep it alive until it is replaced.
FramePassObserver* g_observer = nullptr;
}  // namespace frame_passes

const char* framePassName(FramePass pass) {
  switch (pass) {
    case FramePass::kMirror:
      return "mirror";
    case FramePass::kShadowAtlas:
      return "shadow atlas";
    case FramePass::kScene:
      return "scene";
    case FramePass::kShadowReceive:
      return "shadow receive";
    case FramePass::kSky:
      return "sky";
    case FramePass::kRain:
      return "rain";
    case FramePass::kDepth:
      return "depth pass";
    case FramePass::kHdrCopy:
      return "HDR copy";
    case FramePass::kBloom:
      return "bloom";
    case FramePass::kDepthOfField:
      return "depth of field";
    case FramePass::kInterface:
      return "interface";
  }
  // Reached only by a value without a case; leaving out a default lets compilers warn about an
  // unnamed pass.
  return "?";
}

namespace render_test {
void setFramePassObserver(FramePassObserver* observer) { frame_passes::g_observer = observer; }
}  // namespace render_test
