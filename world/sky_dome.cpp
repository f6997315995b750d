// The sky dome's rings and index list, its device buffers and its draw.
#include "world/sky_dome.h"

#include <cmath>

#include "core/config_store.h"
#include "core/log.h"
#include "core/random.h"
#include "core/value_limits.h"
#include "geometry/mesh_device.h"
#include "render/render_core.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Turns the one shared settings object into rings of sphere points and draws them as an indexed
// triangle list. Settings have to be read before build, which drops the old device buffers,
// refills the vertex stream and leaves the ring and point counts the index list is derived from.
// draw makes missing buffers through allocate, so after releaseBuffers the next draw uploads the
// same vertices again, while after release it returns false until build has run.
IDirect3DDevice9* domeDevice() { return g_video ? g_video->device.d3dDevice : nullptr; }

// asin's argument: a radius of 0 or a cap higher than the sphere's
// diameter would leave its domain.
double clampUnit(double x) {
  // Written as a negated comparison so that NaN lands here too: radius 0 with height 0 gives 0/0,
  // which becomes -1.
  if (!(x >= -1.0)) return -1.0;
  return x > 1.0 ? 1.0 : x;
}

}  // namespace

SkyDomeSettings& skyDomeSettings() {
  static SkyDomeSettings settings;
  return settings;
}

void readSkyDomeSettings() {
  if (!g_config) return;
  SkyDomeSettings& s = skyDomeSettings();
  const char* sky = "sky";
  // A value that is not a number would spread through every vertex, and
  // one beyond kSkyDomeSizeLimit would put the dome's vertices out where
  // the device cannot draw them.
  const auto finite = [&](const char* key, float def) {
    const float value = g_config->readFloat(sky, key, def);
    return std::isfinite(value) ? boundedValue(value, kSkyDomeSizeLimit) : def;
  };
  s.hSegments = g_config->readInt(sky, "hSegments", 30);
  s.wSegments = g_config->readInt(sky, "wSegments", 20);
  s.radius = finite("radius", 2000.0f);
  s.height = finite("height", 200.0f);
  s.eyeHeight = finite("eyeHeight", 200.0f);
  s.noise = finite("noise", 0.1f);
}

bool SkyDome::build() {
  const SkyDomeSettings& s = skyDomeSettings();
  // Both divide below.
  const int32_t h = s.hSegments < 2 ? 2 : s.hSegments;
  const int32_t w = s.wSegments < 2 ? 2 : s.wSegments;
  ZelkMeshStream& stream = m_mesh.stream;
  // The product is taken in 64 bits, since two large settings could overflow 32 bits and slip
  // under the limit. A refused dome drops its old geometry too, so draw sees zero triangles.
  if (int64_t(w) * h > kMaxVertices) {
    releaseBuffers();
    stream.clear();
    m_rings = m_points = m_triangles = 0;
    return logError("Sky dome of %i x %i vertices is too large: at most %i", int(w), int(h),
                    int(kMaxVertices));
  }
  const int32_t count = w * h;
  releaseBuffers();
  stream.clear();
  while (stream.vertexCount() < count) {
    if (stream.appendVertex() < 0) {
      stream.clear();
      m_rings = m_points = m_triangles = 0;
      return logError("Cannot create sky vertex buffer");
    }
  }
  m_rings = h;
  m_points = w;
  // Each of the h - 1 bands has w - 1 cells of two triangles: 30 rings of 20 points give 38 * 29 =
  // 1102.
  m_triangles = (2 * w - 2) * (h - 1);

  const double radius = s.radius;
  // The rim's elevation angle. With radius 2000, height 200 and eye height 200 it is asin(0.9),
  // about 1.12, so the rim ring has radius 872 and y = 1800 - 1800 = 0, and the top lies at y =
  // 200.
  const double rim = std::asin(clampUnit((radius - s.height) / radius));
  // Dividing by w - 1 brings the last point round to the first one's position, which closes the
  // ring without wrapping indices.
  const double step = -6.2831853 / double(w - 1);
  const double jitter = step * s.noise;
  for (int32_t i = 0; i < h; ++i) {
    const double a = rim + double(i) * (1.570796325 - rim) / double(h - 1);
    const double c = std::cos(a);
    const double ring = radius * c;
    const double y = radius * std::sin(a) - (radius - s.eyeHeight);
    const double t = c > 0.435 ? 9.0 * (c - 0.4) * (c - 0.4) + 0.435 : c;
    for (int32_t k = 0; k < w; ++k) {
      const double b = double(k) * step;
      const double textureAngle = b - jitter + 2.0 * jitter * randomUnit();
      const int index = int(i * w + k);
      stream.setPosition(index, Vector3(float(ring * std::sin(b)), float(y),
                                        float(ring * std::cos(b))));
      stream.setUv(index, VertexUv{float(t * std::sin(textureAngle)),
                                   float(t * std::cos(textureAngle))});
    }
  }
  return true;
}

std::vector<uint16_t> SkyDome::indices() const {
  std::vector<uint16_t> list;
  const int32_t w = m_points, h = m_rings;
  if (h < 2 || w < 2) return list;
  list.reserve(size_t(m_triangles) * 3);
  for (int32_t j = 0; j + 1 < h; ++j) {
    for (int32_t k = 0; k + 1 < w; ++k) {
      // The casts lose nothing because build stops at 65535 vertices. With 20 points per ring the
      // first cell gives 0, 1, 20 and 20, 1, 21.
      const uint16_t here = uint16_t(k + j * w);
      const uint16_t above = uint16_t(k + (j + 1) * w);
      list.insert(list.end(), {here, uint16_t(here + 1), above, above, uint16_t(here + 1),
                               uint16_t(above + 1)});
    }
  }
  return list;
}

bool SkyDome::allocate() {
  if (m_mesh.deviceReady) return true;
  IDirect3DDevice9* device = domeDevice();
  if (!device) return false;
  ZelkMeshStream& stream = m_mesh.stream;
  if (!stream.uploaded && !stream.uploadToDevice(device, 0)) {
    return logError("Cannot create sky vertex buffer");
  }
  DxIndexBuffer& indexBuffer = m_mesh.indices;
  if (!indexBuffer.allocated()) {
    const std::vector<uint16_t> list = indices();
    if (!indexBuffer.allocateIndices(device, m_triangles * 3)) {
      return logError("Cannot allocate sky index buffer");
    }
    auto* target = static_cast<uint16_t*>(indexBuffer.lockWithFlags(0));
    if (!target) {
      // An unfilled buffer left allocated would be taken as finished by the next call, which would
      // then set deviceReady.
      indexBuffer.release();
      return logError("Cannot lock sky sphere index buffer");
    }
    for (size_t i = 0; i < list.size(); ++i) target[i] = list[i];
    indexBuffer.unlock();
  }
  m_mesh.deviceReady = true;
  return true;
}

bool SkyDome::draw() {
  IDirect3DDevice9* device = domeDevice();
  // A dome that was never built has nothing to upload.
  if (!device || m_triangles == 0) return false;
  if (!m_mesh.deviceReady && !allocate()) return false;
  if (!m_mesh.stream.deviceBuffer.bindVertexStream() || !m_mesh.indices.bind()) return false;
  m_mesh.drawTime = meshClockNow();
  if (g_renderCore) g_renderCore->commitDrawState(false);
  return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(vertexCount()), 0,
                                      uint32_t(m_triangles)) == D3D_OK;
}

void SkyDome::releaseBuffers() {
  m_mesh.indices.release();
  // Cleared along with the buffer; otherwise allocate would skip the upload and still report the
  // dome ready.
  m_mesh.stream.uploaded = false;
  m_mesh.stream.deviceBuffer.release();
  m_mesh.deviceReady = false;
}

void SkyDome::release() {
  releaseBuffers();
  m_mesh.stream.clear();
  m_rings = m_points = m_triangles = 0;
}
