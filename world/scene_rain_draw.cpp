// The drawing of the scene's rain: the wanted cells around the camera, the
// slots that keep their meshes, and the drop and ripple passes over the
// slots in use and visible.
#include <cmath>

#include "core/random.h"
#include "geometry/mesh_device.h"
#include "objects/model_services.h"
#include "render/material_instance.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/vertex_data.h"
#include "world/rain_map_data.h"
#include "world/rain_settings.h"
#include "world/scene_rain.h"

namespace {

using namespace shader_constant;

// "vTT2" in the constant name table.
constexpr int kRainTT2 = 47;

// Writes one four-component constant. A null program, or an index for which binding() gives null,
// is passed over without a message, so drawPass can set its whole list of constants without asking
// first which ones the program has.
void setVector(ShaderProgram* program, int index, float x, float y, float z, float w) {
  if (VertexData* b = program ? program->binding(index) : nullptr) b->set(x, y, z, w);
}

void setBoth(ShaderProgram* vertex, ShaderProgram* pixel, int index, float x, float y, float z,
             float w) {
  setVector(vertex, index, x, y, z, w);
  setVector(pixel, index, x, y, z, w);
}

// The passes use this for the world matrices: with identity as the world transform, the cell
// meshes must already carry their positions in world space. The mode is handed on to setMatrix.
void setIdentity(ShaderProgram* program, int index, int mode) {
  if (VertexData* b = program ? program->binding(index) : nullptr) {
    b->setMatrix(platform::identityMatrix(), mode);
  }
}

// The slot's texture on the sampler registers of the pixel program's
// diffuse map (stage 0 when the program does not name one).
void bindTexture(TextureSlot& slot, ShaderProgram* pixel) {
  if (VertexData* b = pixel ? pixel->binding(kSDiffuseMap) : nullptr) {
    slot.bindToStages(b->registers, 0, false);
  } else {
    slot.bind(0, 0, false);
  }
}

// One slot at share f: builds and uploads its mesh when it has none, then
// draws min(Q, (int)(Q f)) triangles from index 0.
void drawSlot(RainCellSlot& slot, float share, RainMapData& map) {
  // kFailed is set further down on a missing device, a refused build or a refused upload. From
  // then on the slot is passed over here while the flag stays set, so a broken cell is not tried
  // again on each pass.
  if (slot.failed()) return;
  platform::IDirect3DDevice9* device = meshDevice();
  if (!device) {
    slot.flags |= RainCellSlot::kFailed;
    return;
  }
  // The mesh is made the first time the slot has something to draw and is then shared by the drop
  // and the ripple pass. Keeping it also matters because the build takes programRandom(): building
  // again would draw new random numbers for the same cell.
  if (!slot.mesh) {
    slot.mesh = buildRainCellMesh(map.grid(), map.setup(), slot.cellX, slot.cellZ, programRandom());
    if (!slot.mesh) {
      slot.flags |= RainCellSlot::kFailed;
      return;
    }
  }
  // A mesh whose device buffer went with the map's device part is sent
  // again.
  if (!slot.mesh->uploaded && !slot.mesh->uploadToDevice(device, 0)) {
    slot.flags |= RainCellSlot::kFailed;
    return;
  }
  const int32_t vertices = slot.mesh->vertexCount();
  // Four vertices make one unit of Q. With 400 vertices Q is 100, and a share of 0.25 gives 25
  // triangles, or 75 indices. A share of 0.005 gives 0.5, which is cut to 0, and nothing is drawn.
  const int32_t triangles = rainTriangleCount(vertices / 4, share);
  if (triangles <= 0) return;
  // Just the vertex stream changes from cell to cell. The index buffer must be bound already,
  // which drawPass does before its first slot.
  if (!slot.mesh->deviceBuffer.bindVertexStream()) return;
  if (g_renderCore) g_renderCore->commitDrawState(false);
  device->DrawIndexedPrimitive(platform::D3DPT_TRIANGLELIST, 0, 0, uint32_t(vertices), 0,
                               uint32_t(triangles));
}

}  // namespace

// Cells are collected and given to slots first, because both passes walk map.cellSlots and depend
// on its result. Slots are kept up to date even when there is no shader manager to draw with.
void SceneRain::draw(SceneCameraView& camera, RainMapData& map) {
  const RainMapSettings& settings = rainMapSettings();
  const int32_t fx = clampRainField(settings.fieldX);
  const int32_t fz = clampRainField(settings.fieldZ);
  const RainGrid& grid = map.grid();
  const Vector3& eye = camera.transform().t;
  const int32_t cx = rainCameraCell(eye.x, grid.origin.x);
  const int32_t cz = rainCameraCell(eye.z, grid.origin.z);
  collectRainCells(grid, cx, cz, fx, fz, &camera.frustum(), map.wantedCells);
  // The field reaches fx cells to each side of the camera's cell and fz cells along the other
  // axis. With fx = 2 and fz = 1 that is 5 * 3 = 15 slots.
  assignRainSlots(map.cellSlots, (2 * fx + 1) * (2 * fz + 1), map.wantedCells);
  if (!g_renderCore || !g_renderCore->shaderManager) return;
  drawPass(true, map, *g_renderCore->shaderManager);
  drawPass(false, map, *g_renderCore->shaderManager);
}

void SceneRain::drawPass(bool drops, RainMapData& map, ShaderManager& shaders) {
  const RainSetup& s = map.setup();
  const float base = float(s.dropValueBase);
  // The program receives both the base and its reciprocal. A base of zero gives 0 here instead of
  // a division by zero, and the same holds for the frame count below.
  const float inverseBase = base != 0.0f ? 1.0f / base : 0.0f;
  const float time = shaders.sharedValues()->time;
  ShaderProgram* vertex =
      shaders.setVertexShader(drops ? kDropVertexProgram : kRippleVertexProgram);
  ShaderProgram* pixel = shaders.setPixelShader(kRenderPixelProgram);
  shaders.materialState().setBlend(drops ? kDropDrawState : kRippleDrawState);
  if (drops) {
    const float across = s.dropFramesAcross != 0 ? 1.0f / float(s.dropFramesAcross) : 0.0f;
    setBoth(vertex, pixel, kVColorMain, s.dropColor[0], s.dropColor[1], s.dropColor[2],
            s.dropColor[3]);
    setVector(vertex, kVTT0, base, inverseBase, across, 0.0f);
    setVector(vertex, kVTT1, s.dropConstantX, s.dropConstantY, 0.0f, 0.0f);
    // The product with the shared time is worked out here, so the program gets one number that
    // moves on as the time does.
    setVector(vertex, kRainTT2, float(s.dropValueScale) * time, 0.0f, 0.0f, 0.0f);
    m_dropWaves->uploadWaves(vertex, nullptr);
    bindTexture(m_drops, pixel);
  } else {
    setBoth(vertex, pixel, kVColorMain, s.rippleColor[0], s.rippleColor[1], s.rippleColor[2],
            s.rippleColor[3]);
    setVector(vertex, kVTT0, base, inverseBase, s.rippleConstantZ, 0.0f);
    setVector(vertex, kVTT1, s.rippleConstantX, s.rippleConstantY, 0.0f, 0.0f);
    setVector(vertex, kRainTT2, float(s.rippleRate) * time, 0.0f, 0.0f, 0.0f);
    m_rippleWaves->uploadWaves(vertex, nullptr);
    bindTexture(m_ripple, pixel);
  }

  const RainMapSettings& settings = rainMapSettings();
  // The matrices and the index buffer are the same for all slots of a pass, so they are set once,
  // at the first slot in use and visible. A pass without such a slot never binds the index buffer.
  bool first = true;
  for (RainCellSlot& slot : map.cellSlots) {
    if (!slot.inUse() || !slot.visible()) continue;
    const float share = drops ? rainDropShare(s.density, settings.minPower, slot.share)
                              : rainRippleShare(s.density, settings.minPower, slot.share);
    if (first) {
      first = false;
      setIdentity(vertex, kMWorld, kMatrixPlain);
      setIdentity(vertex, kMWorldView, kMatrixWorldView);
      setIdentity(vertex, kMWorldViewProjection, kMatrixWorldViewProjection);
      if (VertexData* b = vertex ? vertex->binding(kMViewInverse) : nullptr) {
        b->fetchShared(kSharedViewInverse);
      }
      // Without indices no slot can be drawn, so this leaves the whole pass and not just the
      // current slot.
      if (!map.indexBuffer().bind()) return;
    }
    // Tested before drawSlot so that a cell with nothing to show does not get a mesh built and
    // uploaded for it.
    if (share == 0.0f) continue;
    drawSlot(slot, share, map);
  }
}
