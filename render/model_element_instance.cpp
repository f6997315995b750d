// The element renderer's choice of pass by material type.
#include "render/model_element_instance.h"

#include "render/element_passes.h"
#include "render/material_instance.h"
#include "render/render_core.h"
#include "render/video_system.h"

// Routes a draw to one element pass and returns that pass's result. The fixed-function check
// precedes every type test, so even water and type 62 take that path there.
bool ModelElementInstance::renderPasses(const ElementPassArgs& elementArgs) {
  if (!elementArgs.material || !g_video) return false;
  // The passes reach this element through `args.element`; setting it on a copy leaves the caller's
  // arguments unchanged.
  ElementPassArgs args = elementArgs;
  args.element = this;
  if (g_video->device.isFixedFunction()) return renderElementFfpForType(args);
  const int32_t type = args.material->type();
  if (type == 16 || type == 17) return renderElementUnlit20(args);
  if (type >= 26 && type <= 28) {
    if (g_renderCore && g_renderCore->secondaryRender) return false;
    return g_video->profile().water == 2 ? renderElementWater20(args)
                                         : renderElementWaterNormal20(args);
  }
  if (type == MaterialInstance::kPlainType) return renderElementMaterial62(args);
  return renderElementDynamic20(args);
}
