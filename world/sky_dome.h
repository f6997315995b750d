// The dome the sky is drawn on: a cap of a sphere around the eye, built
// once from section "sky", kept as a position-uv vertex stream with a
// 16-bit index list, and drawn with the world transform the caller sets.
// Its device buffers come and go with the device; the geometry stays.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/sky_dome_mesh.h"

struct SkyDomeSettings {
  int32_t hSegments = 30;  // rings from the rim to the top
  int32_t wSegments = 20;  // points per ring; the first and last coincide
  float radius = 2000.0f;
  float height = 200.0f;     // of the cap above its rim
  float eyeHeight = 200.0f;  // of the top above the eye
  float noise = 0.1f;        // jitter of the texture angle, in azimuth steps
};

// The most the radius, the height and the eye height may be either way
// (a value beyond counts as this); a value that is not a number is the
// default.
constexpr float kSkyDomeSizeLimit = 1e6f;

SkyDomeSettings& skyDomeSettings();
// Reads the keys of section "sky".
void readSkyDomeSettings();

class SkyDome {
 public:
  // Indices are 16-bit.
  static constexpr int64_t kMaxVertices = 65535;

  SkyDome() = default;
  ~SkyDome() { releaseBuffers(); }
  SkyDome(const SkyDome&) = delete;
  SkyDome& operator=(const SkyDome&) = delete;

  // Fills the vertices from the settings. Fewer than two rings or points
  // count as two; a dome of more vertices than 16-bit indices reach is not
  // built (logged, false) and stays empty.
  bool build();
  // Uploads the vertices and makes and fills the index buffer, each only
  // when missing; false (logged) on a failure, and without a device.
  bool allocate();
  // Makes the buffers when needed, binds them, commits the draw state and
  // draws every triangle; false when anything fails.
  bool draw();
  // The device buffers go; the geometry stays for the next allocation.
  void releaseBuffers();
  // The buffers and the geometry.
  void release();

  // The index list of the dome's rings (built vertices only).
  std::vector<uint16_t> indices() const;

  int32_t vertexCount() const { return m_mesh.stream.vertexCount(); }
  int32_t triangleCount() const { return m_triangles; }
  int32_t rings() const { return m_rings; }
  int32_t ringPoints() const { return m_points; }
  bool allocated() const { return m_mesh.deviceReady; }
  double lastDrawTime() const { return m_mesh.drawTime; }
  SkyDomeMesh& mesh() { return m_mesh; }

 private:
  SkyDomeMesh m_mesh;
  int32_t m_rings = 0;
  int32_t m_points = 0;
  int32_t m_triangles = 0;
};
