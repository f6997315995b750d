// The sample's water programs on the OpenGL device: the material's waves
// move the surface between two times, and the ambient pass shows the
// mirror's picture of a bright object where its reflection lies in the
// camera's view.
#include <cmath>

#include "tests/platform/d3d9_gl/face_cube_texture.h"
#include "tests/tools/sample_shader_fixture.h"

using namespace platform;

namespace {

struct Vec {
  double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec scale(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec unit(Vec a) { return scale(a, 1 / std::sqrt(dot(a, a))); }

// A camera pose: position and its three axes (x right, y up, z ahead).
struct Pose {
  Vec position, x, y, z;
};

Pose lookingAt(Vec eye, Vec at) {
  Pose p;
  p.position = eye;
  p.z = unit(sub(at, eye));
  p.x = unit(cross({0, 1, 0}, p.z));
  p.y = cross(p.z, p.x);
  return p;
}

// The water mirror's pose for the plane y = 0, by the camera's mirror rule:
// z' is z with its y negated, y' = normalise(z' x x), x' = normalise(y' x
// z'), and the position's y becomes -y.
Pose mirrored(const Pose& p) {
  Pose m;
  m.position = {p.position.x, -p.position.y, p.position.z};
  m.z = {p.z.x, -p.z.y, p.z.z};
  m.y = unit(cross(m.z, p.x));
  m.x = unit(cross(m.y, m.z));
  return m;
}

constexpr double kYScale = 1.7320508;  // cot(30 degrees): a 60-degree view
constexpr double kNear = 0.1, kFar = 100;

// View (the pose's inverse) times a left-handed perspective projection, as
// a row-vector matrix.
D3DMATRIX viewProjection(const Pose& p) {
  const double q = kFar / (kFar - kNear);
  D3DMATRIX view = {{{float(p.x.x), float(p.y.x), float(p.z.x), 0},
                     {float(p.x.y), float(p.y.y), float(p.z.y), 0},
                     {float(p.x.z), float(p.y.z), float(p.z.z), 0},
                     {float(-dot(p.x, p.position)), float(-dot(p.y, p.position)),
                      float(-dot(p.z, p.position)), 1}}};
  const D3DMATRIX projection = {{{float(kYScale), 0, 0, 0},
                                 {0, float(kYScale), 0, 0},
                                 {0, 0, float(q), 1},
                                 {0, 0, float(-kNear * q), 0}}};
  D3DMATRIX out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) out.m[i][j] += view.m[i][k] * projection.m[k][j];
    }
  }
  return out;
}

// The pixel (column, row) of a 16 x 16 frame where `p` is seen.
std::pair<double, double> projected(const Pose& camera, Vec p) {
  const Vec r = sub(p, camera.position);
  const double depth = dot(r, camera.z);
  const double nx = kYScale * dot(r, camera.x) / depth;
  const double ny = kYScale * dot(r, camera.y) / depth;
  return {(nx + 1) * 8, (1 - ny) * 8};
}

// The point of the plane y = 0 seen at the centre of pixel (column, row).
Vec waterAt(const Pose& camera, double column, double row) {
  const double nx = column / 8 - 1, ny = 1 - row / 8;
  const Vec ray = add(camera.z, add(scale(camera.x, nx / kYScale), scale(camera.y, ny / kYScale)));
  return add(camera.position, scale(ray, -camera.position.y / ray.y));
}

struct Position {
  float x, y, z;
};

class SampleWaterTest : public SampleShaderTest {
 protected:
  void SetUp() override {
    SampleShaderTest::SetUp();
    if (HasFatalFailure()) return;
    const D3DVERTEXELEMENT9 position[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(position, &positionDeclaration), D3D_OK);
    owned.push_back(positionDeclaration);
  }

  // Every variant parameter of the water families, zero unless given.
  static sample_shaders::Defines variant(int ambient, int water, int wave, int light = 0,
                                         int specular = 0) {
    return {{"WATER", std::to_string(water)},     {"BONES", "0"},
            {"AMBIENT", std::to_string(ambient)}, {"LIGHT", std::to_string(light)},
            {"LMODE", "0"},                       {"SPECULAR", std::to_string(specular)},
            {"WAVE", std::to_string(wave)}};
  }

  IDirect3DVertexDeclaration9* positionDeclaration = nullptr;
};

TEST_F(SampleWaterTest, TheWavesMoveTheSurfaceBetweenTwoTimes) {
  // A curtain of water seen from the side (clip = (x, y)), its top edge at
  // y 0 sampled at 17 columns: wave 1 runs along x with scale pi and
  // frequency pi / 2, amplitude 0.5, so the top is 0.5 sin(pi x + pi t / 2):
  // at t 0 the crest is at x 0.5, at t 1 it has moved to x 0. A second
  // wave of amplitude -0.5 cancels the first.
  std::vector<Position> strip;
  for (int i = 0; i <= 16; ++i) {
    const float x = float(i) / 8 - 1;
    strip.push_back({x, 0, 0});
    strip.push_back({x, -1, 0});
  }
  const D3DMATRIX side = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.5f, 1}}};
  const float pi = 3.14159265f;
  struct Case {
    int waves;
    float time;
    // Pixel row 5 (y 0.375) at x 0 and x 0.5: covered by the water.
    bool coveredAt0, coveredAtHalf;
  };
  const Case cases[] = {{1, 0, false, true}, {1, 1, true, false}, {2, 0, false, false},
                        {2, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.waves) + " waves at " + std::to_string(c.time));
    begin(kClear);
    useVertex("waternorm20.vsh", variant(1, 1, c.waves));
    device->SetPixelShader(pixelShader("ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n"));
    setMatrix(vertexProgram, "mWorldViewProjection", side);
    setFloat(vertexProgram, "fTime", c.time);
    setVector(vertexProgram, "vWaveOffset", 0, 0, 0);
    setVector(vertexProgram, "vWave1Dir", 1, 0, 0);
    // (power, frequency, amplitude, scale).
    setVector(vertexProgram, "vWave1PowerFreqAmpScale", 0, pi / 2, 0.5f, pi);
    if (c.waves > 1) {
      setVector(vertexProgram, "vWave2Dir", 1, 0, 0);
      setVector(vertexProgram, "vWave2PowerFreqAmpScale", 0, pi / 2, -0.5f, pi);
    }
    drawTriangles(strip, positionDeclaration, D3DPT_TRIANGLESTRIP);
    finish();
    EXPECT_EQ(c.coveredAt0 ? 0xFFFFFFFFu : kClear, pixel(8, 5));
    EXPECT_EQ(c.coveredAtHalf ? 0xFFFFFFFFu : kClear, pixel(12, 5));
    // Above the highest crest nothing; the whole curtain moves, so its
    // bottom edge (y -1 + 0.5 at the crest) stays below row 10 (y -0.25).
    EXPECT_EQ(kClear, pixel(8, 2));
    EXPECT_EQ(0xFFFFFFFFu, pixel(12, 10));
  }
}

TEST_F(SampleWaterTest, TheMirrorShowsTheObjectWhereItsReflectionLies) {
  // The camera at (0, 1, -2) looks at (0, 0, 3) over the water (y 0). A
  // white board lies at y 0.5 over x -0.5..0.5, z 1..2.5.
  const Pose camera = lookingAt({0, 1, -2}, {0, 0, 3});
  const Pose mirror = mirrored(camera);

  // The mirror's picture: the board seen from the mirror's pose.
  IDirect3DTexture9* picture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                  D3DPOOL_DEFAULT, &picture, nullptr),
            D3D_OK);
  owned.push_back(picture);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(picture->GetSurfaceLevel(0, &surface), D3D_OK);
  owned.push_back(surface);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetVertexShader(vertexShader("vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\n"));
  device->SetPixelShader(pixelShader("ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0\n"));
  const D3DMATRIX m = viewProjection(mirror);
  float columns[16];
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) columns[r * 4 + k] = m.m[k][r];
  }
  device->SetVertexShaderConstantF(0, columns, 4);
  const std::vector<Position> board = {{-0.5f, 0.5f, 2.5f}, {0.5f, 0.5f, 2.5f},
                                       {-0.5f, 0.5f, 1}, {0.5f, 0.5f, 1}};
  drawTriangles(board, positionDeclaration, D3DPT_TRIANGLESTRIP);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  back->Release();

  // The water's ambient pass with the mirror, a flat normal map and a mid
  // grey wave map; the water's own colour is black, so a pixel shows the
  // Fresnel share f = saturate(0.35 + 0.6 (1 - N.E)^2) (the lake) of the
  // picture.
  for (const char* family : {"water20", "waternorm20"}) {
    SCOPED_TRACE(family);
    begin(kClear);
    useVertex(std::string(family) + ".vsh", variant(1, 1, 0));
    usePixel(std::string(family) + ".psh", variant(1, 1, 0));
    setMatrix(vertexProgram, "mWorldViewProjection", viewProjection(camera));
    setFloat(vertexProgram, "fTime", 0);
    setVector(vertexProgram, "vObjectSpaceEyePos", 0, 1, -2, 1);
    setVector(vertexProgram, "vTT1", 16, 16);
    setVector(pixelProgram, "vColorAmbient", 0, 0, 0, 1);
    const uint32_t wave = sampler(pixelProgram, "sLightMap");
    const uint32_t normals = sampler(pixelProgram, "sNormalMap");
    const uint32_t reflection = sampler(pixelProgram, "sSpecularMap");
    device->SetTexture(wave, texture(1, 1, {0xFF808080u}));
    device->SetTexture(normals, texture(1, 1, {0xFF8080FFu}));
    device->SetTexture(reflection, picture);
    for (uint32_t s : {wave, normals, reflection}) {
      device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
    const std::vector<Position> water = {{-10, 0, 10}, {10, 0, 10}, {-10, 0, -1}, {10, 0, -1}};
    drawTriangles(water, positionDeclaration, D3DPT_TRIANGLESTRIP);
    finish();

    // The board's reflection (y -0.5) spans rows 9.7 to 11.8 at the middle
    // column; the board itself would be seen at rows 6.8 to 7.6, and the
    // rows mirrored about the frame's middle, 4.2 to 6.3, hold nothing.
    const auto near = projected(camera, {0, -0.5, 1});
    const auto far = projected(camera, {0, -0.5, 2.5});
    ASSERT_GT(near.second, 11.0);
    ASSERT_LT(far.second, 10.0);
    for (uint32_t row : {10u, 11u}) {
      SCOPED_TRACE(row);
      const Vec w = waterAt(camera, 8, row);
      const double facing = unit(sub(camera.position, w)).y;
      const double f = std::fmin(1.0, 0.35 + 0.6 * (1 - facing) * (1 - facing));
      // The normal map's 128 is 0.502: its tilt of 0.004 moves the read by
      // 0.0001 of the picture.
      EXPECT_TRUE(nearColour(pixel(8, row), argb(1, f, f, f)));
    }
    for (uint32_t row : {5u, 7u, 14u}) EXPECT_EQ(kClear, pixel(8, row)) << row;
    EXPECT_EQ(kClear, pixel(1, 10));
  }
}

TEST_F(SampleWaterTest, APointLightShadesTheWaterAndItsHighlightLiesHalfWayToTheEye) {
  // The water (x, z in -2..2) seen from above, clip = (x / 2, z / 2), so
  // pixel column c shows x = c / 4 - 2 and row 8 shows z = 0. A point light
  // at (-1, 1, 0) of radius 2 (inverse 0.5), red diffuse and blue specular
  // colours; the eye at (1, 1, 0). With a flat normal N = (0, 1, 0) the
  // lake's light pass gives, with L the vector to the light,
  //   diffuse 0.08 saturate(N.L / |L|), attenuation saturate(1 - |L|^2 / 4),
  //   highlight saturate(N.H)^64 with H half-way between light and eye.
  const D3DMATRIX top = {{{0.5f, 0, 0, 0}, {0, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 1}}};
  struct Case {
    int specular;
    double x;
    double red, blue;
  };
  const double root2 = std::sqrt(2.0);
  const Case cases[] = {
      // Half-way (x 0): |L|^2 2, N.L / |L| = 1 / sqrt 2 and H = N.
      {0, 0, 0.08 / root2 * 0.5, 0},
      {1, 0, 0.08 / root2 * 0.5, 0.5},
      // Under the light (x -1): |L| 1, the highlight (N.H 0.85)^64 gone.
      {1, -1, 0.08 * 0.75, 0},
      // Under the eye (x 1): |L|^2 5, past the light's radius.
      {1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.specular) + " at " + std::to_string(c.x));
    begin(kClear);
    useVertex("waternorm20.vsh", variant(0, 1, 0, 1, c.specular));
    usePixel("waternorm20.psh", variant(0, 1, 0, 1, c.specular));
    setMatrix(vertexProgram, "mWorldViewProjection", top);
    setFloat(vertexProgram, "fTime", 0);
    setVector(vertexProgram, "vObjectSpaceLightPos", -1, 1, 0, 1);
    setVector(vertexProgram, "vInvLightRadius", 0.5f);
    setVector(pixelProgram, "vColorDiffuse", 1, 0, 0, 1);
    if (c.specular) {
      setVector(vertexProgram, "vObjectSpaceEyePos", 1, 1, 0, 1);
      setVector(pixelProgram, "vColorSpecular", 0, 0, 1, 1);
    }
    const uint32_t wave = sampler(pixelProgram, "sLightMap");
    const uint32_t normals = sampler(pixelProgram, "sNormalMap");
    device->SetTexture(wave, texture(1, 1, {0xFFFFFFFFu}));
    device->SetTexture(normals, texture(1, 1, {0xFF8080FFu}));
    const std::vector<Position> water = {{-2, 0, 2}, {2, 0, 2}, {-2, 0, -2}, {2, 0, -2}};
    drawTriangles(water, positionDeclaration, D3DPT_TRIANGLESTRIP);
    finish();
    EXPECT_TRUE(nearColour(pixel(uint32_t((c.x + 2) * 4), 8), argb(1, c.red, 0, c.blue)));
  }
}

TEST_F(SampleWaterTest, WithoutTheMirrorTheWaterReflectsTheEnvironmentCubeInTheWorld) {
  // Seen from straight above (the eye far up the object's y), a flat water
  // reflects the view straight back up its normal: the cube's face of that
  // world direction, at the lake's Fresnel share 0.35 (N.E = 1). The
  // object's y is the world's +y, or +x when the element stands turned.
  const uint32_t faces[6] = {0xFFFF0000u, 0xFF00FFFFu, 0xFF00FF00u,
                             0xFFFF00FFu, 0xFF0000FFu, 0xFFFFFF00u};
  const D3DMATRIX top = {{{0.5f, 0, 0, 0}, {0, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 1}}};
  const D3DMATRIX turned = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  struct Case {
    const char* vertex;
    const char* pixel;
    D3DMATRIX world;
    int face;
  };
  const Case cases[] = {
      {"water20.vsh", "water20.psh", platform::identityMatrix(), 2},
      {"waternorm20.vsh", "waternorm20.psh", platform::identityMatrix(), 2},
      {"waternorm20.vsh", "waternorm20.psh", turned, 0},
  };
  IDirect3DCubeTexture9* cube = makeFaceCube(device, faces);
  ASSERT_NE(nullptr, cube);
  owned.push_back(cube);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vertex) + " face " + std::to_string(c.face));
    begin(kClear);
    useVertex(c.vertex, variant(4, 1, 0));
    usePixel(c.pixel, variant(4, 1, 0));
    setMatrix(vertexProgram, "mWorldViewProjection", top);
    setMatrix(vertexProgram, "mWorld", c.world);
    setFloat(vertexProgram, "fTime", 0);
    setVector(vertexProgram, "vObjectSpaceEyePos", 0, 100000, 0, 1);
    setVector(pixelProgram, "vColorAmbient", 0, 0, 0, 1);
    device->SetTexture(sampler(pixelProgram, "sLightMap"), texture(1, 1, {0xFF808080u}));
    device->SetTexture(sampler(pixelProgram, "sNormalMap"), texture(1, 1, {0xFF8080FFu}));
    device->SetTexture(sampler(pixelProgram, "sCubeMap"), cube);
    const std::vector<Position> water = {{-2, 0, 2}, {2, 0, 2}, {-2, 0, -2}, {2, 0, -2}};
    drawTriangles(water, positionDeclaration, D3DPT_TRIANGLESTRIP);
    finish();
    const uint32_t face = faces[c.face];
    const auto share = [&](int shift) { return ((face >> shift) & 0xFF) / 255.0 * 0.35; };
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, share(16), share(8), share(0))));
  }
}

}  // namespace
