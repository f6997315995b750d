// The fixed-function rain-map (top-down area) pass: the surface drawn
// unlit with the height-writing stages of the trace being drawn.
#include "render/element_pass_steps.h"
#include "render/element_passes.h"
#include "render/ffp_stage_setup.h"
#include "render/height_trace_stages.h"
#include "render/material_instance.h"
#include "render/model_element_instance.h"
#include "render/render_core.h"
#include "render/shader_manager.h"

bool renderElementFfpContextPass(const ElementPassArgs& args) {
  const HeightTraceStages* stages = HeightTraceStages::active();
  // Outside a trace there is nothing to write the heights with.
  if (!stages || !stages->ramp()) return false;
  RenderCore* core = ffpPassCore(args);
  if (!core) return false;
  ffpClearPrograms(*core);
  // The element's world transform, lighting off.
  args.element->setupFfpLights(args.context, *args.material, args.lod, true, args.part);
  stages->apply(*core->stateCache, core->shaderManager->materialState());
  return ffpDraw(*core, args);
}
