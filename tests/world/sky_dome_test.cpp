// The sky dome: its rings and texture coordinates from the settings, the
// index list, the bounds of the settings, the device buffers with their
// failures, and the draw.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/config_store.h"
#include "tests/support/test_support.h"
#include "tests/world/sky_draw_fixture.h"
#include "world/sky_dome.h"

using namespace platform;

namespace {

// Builds sky domes from the global settings and compares their vertices, indices and device
// buffers with worked-out values. The settings are one shared object: a test changes fields, then
// calls build(), which reads them, and position() and uv() fetch the result from the mesh stream.
// The guard restores the defaults on entry and on exit, so a test that leaves at a failed ASSERT
// does not hand its values to the next. The device tests get that reset from their fixture and go
// on from build() to allocate() and draw().
struct DomeSettingsGuard {
  DomeSettingsGuard() { skyDomeSettings() = SkyDomeSettings(); }
  ~DomeSettingsGuard() { skyDomeSettings() = SkyDomeSettings(); }
};

Vector3 position(SkyDome& dome, int i) {
  Vector3 p;
  dome.mesh().stream.getPosition(i, p);
  return p;
}

VertexUv uv(SkyDome& dome, int i) {
  VertexUv t;
  dome.mesh().stream.getUv(i, t);
  return t;
}

// Rings times points gives the vertices, 30 * 20 = 600, and each cell between two rings gives two
// triangles, 2 * 29 * 19 = 1102 with 3306 indices. Vertices run ring by ring from the rim, so the
// top ring starts at 29 * 20 = 580.
TEST(SkyDome, DefaultsGiveThirtyRingsOfTwentyPoints) {
  DomeSettingsGuard guard;
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  EXPECT_EQ(600, dome.vertexCount());
  EXPECT_EQ(1102, dome.triangleCount());
  EXPECT_EQ(3306u, dome.indices().size());
  EXPECT_EQ(0, dome.mesh().stream.layoutId());
  EXPECT_EQ(20, dome.mesh().stream.stride());
  const int w = 20, top = 29 * w;
  for (int k = 0; k < w; ++k) {
    SCOPED_TRACE(k);
    // The rim lies at the eye's height, the top 200 above it.
    EXPECT_NEAR(0.0f, position(dome, k).y, 1e-3f);
    // The top ring keeps its 20 points although they all coincide, so one triangle of each cell in
    // the last band has no area.
    const Vector3 peak = position(dome, top + k);
    EXPECT_NEAR(200.0f, peak.y, 1e-3f);
    EXPECT_NEAR(0.0f, peak.x, 1e-3f);
    EXPECT_NEAR(0.0f, peak.z, 1e-3f);
    EXPECT_NEAR(0.0f, uv(dome, top + k).u, 1e-6f);
    EXPECT_NEAR(0.0f, uv(dome, top + k).v, 1e-6f);
    // The rim's c = cos(asin(0.9)) = 0.4359 has the texture radius 0.4466.
    const VertexUv rim = uv(dome, k);
    EXPECT_NEAR(0.4466f, std::sqrt(rim.u * rim.u + rim.v * rim.v), 1e-4f);
    const Vector3 p = position(dome, k);
    // The radius setting is that of the sphere, not of the rim: the rim stands 2000 * 0.43589 =
    // 871.8 from the axis.
    EXPECT_NEAR(2000.0f * 0.43589f, std::sqrt(p.x * p.x + p.z * p.z), 0.05f);
  }
}

// Five points span the full turn in four steps, so a ring's first and last points share a place
// and close it. Vertex 6 is ring 1 * 5 + point 1.
TEST(SkyDome, WithoutNoiseTheTextureAngleIsTheAzimuth) {
  DomeSettingsGuard guard;
  skyDomeSettings().noise = 0.0f;
  skyDomeSettings().hSegments = 4;
  skyDomeSettings().wSegments = 5;
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  // Ring 1, point 1: elevation a0 + (pi/2 - a0) / 3, azimuth -2 pi / 4.
  const double a0 = std::asin(0.9);
  const double a = a0 + (1.570796325 - a0) / 3.0;
  const double c = std::cos(a);
  // Below 0.435 the texture radius is c itself.
  ASSERT_LT(c, 0.435);
  const double t = c;
  const double b = -6.2831853 / 4.0;
  const Vector3 p = position(dome, 6);
  EXPECT_NEAR(2000.0 * c * std::sin(b), p.x, 1e-2);
  // 1800 is R - H = 2000 - 200, the drop that brings the rim to y = 0.
  EXPECT_NEAR(2000.0 * std::sin(a) - 1800.0, p.y, 1e-2);
  EXPECT_NEAR(2000.0 * c * std::cos(b), p.z, 1e-2);
  EXPECT_NEAR(t * std::sin(b), uv(dome, 6).u, 1e-5);
  EXPECT_NEAR(t * std::cos(b), uv(dome, 6).v, 1e-5);
}

TEST(SkyDome, NoiseTurnsTheTextureAngleByLessThanItsShareOfAStep) {
  DomeSettingsGuard guard;
  skyDomeSettings().noise = 0.5f;
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  const double step = 6.2831853 / 19.0;
  bool moved = false;
  for (int i = 0; i < dome.vertexCount(); ++i) {
    const Vector3 p = position(dome, i);
    const VertexUv t = uv(dome, i);
    // At the axis both lengths go to zero and atan2 has no meaningful angle to compare.
    if (std::hypot(p.x, p.z) < 1.0 || std::hypot(t.u, t.v) < 1e-3) continue;
    // The arguments are x, z because a position is built with x from the sine and z from the
    // cosine. The difference can be a whole turn off, as in 3.1 - (-3.1) = 6.2, which must become
    // about -0.08 before it is compared.
    double turn = std::atan2(t.u, t.v) - std::atan2(p.x, p.z);
    while (turn > 3.14159265) turn -= 6.2831853;
    while (turn < -3.14159265) turn += 6.2831853;
    EXPECT_LE(std::fabs(turn), 0.5 * step + 1e-4) << i;
    if (std::fabs(turn) > 1e-3) moved = true;
  }
  // The upper bound alone would also hold for a build that ignored the noise.
  EXPECT_TRUE(moved);
}

// A cell whose lowest vertex is i gives (i, i+1, i+3) and (i+3, i+1, i+4), 3 being the points per
// ring. Changing this order would turn the winding of the triangles.
TEST(SkyDome, ThreeByThreeIndices) {
  DomeSettingsGuard guard;
  skyDomeSettings().hSegments = 3;
  skyDomeSettings().wSegments = 3;
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  EXPECT_EQ(9, dome.vertexCount());
  EXPECT_EQ(8, dome.triangleCount());
  const std::vector<uint16_t> expected = {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5,
                                          3, 4, 6, 6, 4, 7, 4, 5, 7, 7, 5, 8};
  EXPECT_EQ(expected, dome.indices());
}

TEST(SkyDome, SettingsOutsideTheirBoundsStillGiveADome) {
  DomeSettingsGuard guard;
  struct Case {
    int32_t h, w;
    float radius, height;
    int32_t vertices, triangles;
  };
  // The counts follow from the raised segments: 0 by 1 becomes 2 by 2, with 4 vertices and 2
  // triangles, and -5 by 3 becomes 2 by 3, with 6 and 4.
  const Case cases[] = {
      {0, 1, 2000.0f, 200.0f, 4, 2},        // segments raised to 2
      {-5, 3, 2000.0f, 200.0f, 6, 4},       // likewise
      {3, 3, 2000.0f, 5000.0f, 9, 8},       // (R - H) / R = -1.5 is taken as -1
      {3, 3, 0.0f, 200.0f, 9, 8},           // no radius
      {3, 3, 100.0f, -500.0f, 9, 8},        // (R - H) / R = 6 is taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.w << " " << c.radius << " " << c.height);
    skyDomeSettings().hSegments = c.h;
    skyDomeSettings().wSegments = c.w;
    skyDomeSettings().radius = c.radius;
    skyDomeSettings().height = c.height;
    SkyDome dome;
    ASSERT_TRUE(dome.build());
    EXPECT_EQ(c.vertices, dome.vertexCount());
    EXPECT_EQ(c.triangles, dome.triangleCount());
    EXPECT_EQ(size_t(c.triangles) * 3, dome.indices().size());
    for (int i = 0; i < dome.vertexCount(); ++i) {
      const Vector3 p = position(dome, i);
      // An arcsine beyond -1..1 or a division by a zero radius would show up here as NaN or
      // infinity.
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }
  }
}

// The settings as read: a size beyond the limit either way counts as the
// limit, one that is not a number as the default, so the dome's vertices
// stay where the device draws them.
TEST(SkyDome, TheSettingsReadKeepTheDomeWithinItsLimit) {
  DomeSettingsGuard guard;
  ConfigStore config;
  ConfigStore* saved = g_config;
  g_config = &config;
  config.parseText({"[sky]", "radius = 1000000000000000000000000000000",
                    "height = -1000000000000000000000000000000", "eyeHeight = 250000",
                    "noise = 1000000000000000000000000000000"},
                   true, false);
  readSkyDomeSettings();
  const SkyDomeSettings& s = skyDomeSettings();
  EXPECT_EQ(kSkyDomeSizeLimit, s.radius);
  // The limit keeps the sign. With R at the limit and H at its negative, (R - H) / R is 2, so this
  // dome also needs the bound on the ratio.
  EXPECT_EQ(-kSkyDomeSizeLimit, s.height);
  EXPECT_EQ(250000.0f, s.eyeHeight);
  EXPECT_EQ(kSkyDomeSizeLimit, s.noise);
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  for (int i = 0; i < dome.vertexCount(); ++i) {
    const Vector3 p = position(dome, i);
    for (float v : {p.x, p.y, p.z}) {
      EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 4.0f * kSkyDomeSizeLimit) << i;
    }
  }
  g_config = saved;
}

// 257 * 255 = 65535 vertices still build, with 65534 as the last index; 256 * 256 = 65536 is one
// too many. The same dome is used for both, so the failed build must also clear the earlier
// result.
TEST(SkyDome, MoreVerticesThanSixteenBitIndicesReachAreNotBuilt) {
  DomeSettingsGuard guard;
  SkyDome dome;
  skyDomeSettings().hSegments = 257;
  skyDomeSettings().wSegments = 255;
  ASSERT_TRUE(dome.build());
  EXPECT_EQ(65535, dome.vertexCount());
  EXPECT_EQ(65534, int(dome.indices().back()));
  LogCapture log;
  skyDomeSettings().hSegments = 256;
  skyDomeSettings().wSegments = 256;
  EXPECT_FALSE(dome.build());
  EXPECT_TRUE(log.contains("too large"));
  EXPECT_EQ(0, dome.vertexCount());
  EXPECT_EQ(0, dome.triangleCount());
  EXPECT_TRUE(dome.indices().empty());
}

using SkyDomeDeviceTest = SkyDrawTest;

TEST_F(SkyDomeDeviceTest, AllocateFillsTheIndexBufferWithTheRings) {
  skyDomeSettings().hSegments = 3;
  skyDomeSettings().wSegments = 3;
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  EXPECT_FALSE(dome.allocated());
  ASSERT_TRUE(dome.allocate());
  EXPECT_TRUE(dome.allocated());
  const DxIndexBuffer& indices = dome.mesh().indices;
  ASSERT_EQ(24, indices.indexCount);
  void* data = nullptr;
  // Offset 0 with size 0 locks the whole buffer. The data is copied out before Unlock, after which
  // the pointer is no longer valid.
  ASSERT_EQ(D3D_OK, indices.buffer->Lock(0, 0, &data, 0));
  const auto* at = static_cast<const uint16_t*>(data);
  const std::vector<uint16_t> read(at, at + 24);
  indices.buffer->Unlock();
  EXPECT_EQ(dome.indices(), read);
  EXPECT_EQ(9, dome.mesh().stream.deviceBuffer.vertexCount);
  EXPECT_EQ(20, dome.mesh().stream.deviceBuffer.stride);
}

// draw() allocates on demand, so no allocate() call is needed. The last draw time is negative
// until a draw succeeds.
TEST_F(SkyDomeDeviceTest, DrawMakesTheBuffersAndDrawsEveryTriangle) {
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  EXPECT_LT(dome.lastDrawTime(), 0.0);
  ASSERT_TRUE(dome.draw());
  ASSERT_EQ(1u, draws().size());
  // Taken as a copy because draws() returns a temporary vector.
  const test::D3D9Draw made = draws()[0];
  EXPECT_EQ("DrawIndexedPrimitive", made.method);
  EXPECT_EQ(D3DPT_TRIANGLELIST, made.type);
  EXPECT_EQ(600u, made.numVertices);
  EXPECT_EQ(0u, made.start);
  EXPECT_EQ(1102u, made.primitiveCount);
  EXPECT_EQ(20u, made.state->streams[0].stride);
  EXPECT_NE(0, made.state->indices);
  EXPECT_GE(dome.lastDrawTime(), 0.0);

  // A device loss took the buffers; the next draw makes them again.
  dome.releaseBuffers();
  EXPECT_FALSE(dome.allocated());
  test::clearD3D9Calls();
  ASSERT_TRUE(dome.draw());
  EXPECT_EQ(1u, draws().size());
  EXPECT_EQ(1u, test::d3d9Calls("CreateIndexBuffer").size());
}

// Each case takes a fresh dome, since buffers left from an earlier success would keep the scripted
// call from being made. After a failure at any of the three steps the dome must count as not
// allocated, or the retry would skip the missing buffer.
TEST_F(SkyDomeDeviceTest, FailuresAreLoggedAndTheNextDrawTriesAgain) {
  struct Case {
    const char* method;
    const char* message;
  };
  const Case cases[] = {
      {"CreateVertexBuffer", "Cannot create sky vertex buffer"},
      {"CreateIndexBuffer", "Cannot allocate sky index buffer"},
      {"IndexBuffer::Lock", "Cannot lock sky sphere index buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    SkyDome dome;
    ASSERT_TRUE(dome.build());
    test::d3d9Script().failures[c.method] = test::D3D9Failure();
    test::clearD3D9Calls();
    {
      LogCapture log;
      EXPECT_FALSE(dome.draw());
      EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.texts());
    }
    EXPECT_FALSE(dome.allocated());
    EXPECT_TRUE(draws().empty());
    test::d3d9Script().failures.clear();
    EXPECT_TRUE(dome.draw());
    EXPECT_EQ(1u, draws().size());
  }
}

TEST_F(SkyDomeDeviceTest, AnUnbuiltDomeOrNoDeviceDrawsNothing) {
  SkyDome empty;
  EXPECT_FALSE(empty.draw());
  SkyDome dome;
  ASSERT_TRUE(dome.build());
  VideoSystem* saved = g_video;
  // Only EXPECT checks stand between here and the restore, so the pointer is put back even when
  // one fails.
  g_video = nullptr;
  EXPECT_FALSE(dome.allocate());
  EXPECT_FALSE(dome.draw());
  g_video = saved;
  EXPECT_TRUE(draws().empty());
}

}  // namespace
