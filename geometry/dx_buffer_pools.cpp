// The render device's answers to the buffer wrappers.
#include "geometry/dx_buffer_pools.h"

#include "render/render_core.h"
#include "render/video_settings.h"
#include "render/video_system.h"

namespace dx_buffers {

int vertexProcessingKind() { return g_video ? g_video->device.vertexProcessing : 0; }

bool detailsMinimum() { return g_video && g_video->profile().details == kDetailsMinimum; }

RenderStateCache* stateCache() { return g_renderCore ? g_renderCore->stateCache.get() : nullptr; }

}  // namespace dx_buffers
