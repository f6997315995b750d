// The five pixel programs of the sample that take most of its effects
// frame on llvmpipe (frame_passes_bench; see bench/README.md), each drawn
// by the OpenGL device as it translates it, against the same arithmetic
// written by hand in GLSL 3.30, over the same 1280 x 720 target from the
// same textures, in the same run:
//   BM_Program/<program>                the sample's body through the
//                                       device: four full-target quads
//                                       drawn with it, then glFinish
//   BM_Program_Baseline_Glsl/<program>  the hand-written program, the same
//                                       four quads straight through GL
// Target: within 1.15x. Both sides have a vertex stage of the same small
// work (each texture coordinate set a matrix of the position) and take
// Direct3D's pixel centres the same way, so that both read the same texels
// at every pixel; before the timing both pictures are read back and must
// agree within two levels a channel, or the pair fails.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sample_shader_bodies.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_textures.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int kQuads = 4;

// One pixel program of the pair, with what it reads.
struct ProgramCase {
  const char* name;  // the benchmark's
  const char* body;  // its full name in the package
  // Each texture coordinate set t<k> the vertex stage writes: rows of the
  // matrix that takes the position (x, y, 0.5, 1) to it (16 floats).
  std::vector<std::pair<int, std::vector<float>>> coordinates;
  std::vector<float> constants;  // c0.. as four floats each
  // Samplers in order: 0 a colour picture of the target's size, 1 a second
  // one, 2 an 8-bit alpha atlas of 1024 x 1024.
  std::vector<int> samplers;
  const char* glsl;  // the baseline's fragment program
};

std::vector<float> uvRows() {
  // u = 0.5 x + 0.5, v = 0.5 - 0.5 y: the target's top row at v 0.
  return {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 1};
}

// The sample's blur reads five taps (GaussianFilterSmall).
constexpr int kBlurTaps = 5;

// The taps of a horizontal Gaussian blur at texel steps 0, +-1, +-3.
std::vector<float> blurTaps() {
  std::vector<float> taps;
  std::vector<float> weights;
  float sum = 0.0f;
  for (int i = 0; i < kBlurTaps; ++i) {
    const int k = i == 0 ? 0 : (i % 2 ? 1 : -1) * (2 * ((i + 1) / 2) - 1);
    const float w = std::exp(-float(k * k) / 18.0f);
    weights.push_back(w);
    sum += w;
    taps.insert(taps.end(), {float(k) / float(kWidth), 0.0f, 0.0f, 0.0f});
  }
  for (int i = 0; i < kBlurTaps; ++i) taps[size_t(i) * 4 + 2] = weights[size_t(i)] / sum;
  return taps;
}

std::vector<float> poissonTaps() {
  const float disc[7][2] = {{-0.326212f, -0.40581f}, {-0.840144f, -0.07358f},
                            {-0.695914f, 0.457137f}, {-0.203345f, 0.6207137f},
                            {0.96234f, -0.194983f},  {0.473434f, -0.480026f},
                            {0.519456f, 0.767022f}};
  std::vector<float> c;
  for (float scale : {4.0f, 8.0f}) {
    for (const auto& p : disc) {
      c.insert(c.end(), {p[0] * scale / float(kWidth), p[1] * scale / float(kHeight), 0, 0});
    }
  }
  return c;
}

// vTT0 in c9: (1 / (d1 - d0), d1, 1 / (d2 - d1), d3) for d0 2, the focus
// d1 12, d2 22 and the background's blur d3 0.8.
std::vector<float> with9() {
  std::vector<float> c(9 * 4, 0.0f);
  c.insert(c.end(), {0.1f, 12.0f, 0.1f, 0.8f});
  return c;
}

std::vector<ProgramCase> cases() {
  std::vector<ProgramCase> out;
  out.push_back({"blur", "ps_2_0PS_HDR_BLUR", {{0, uvRows()}}, blurTaps(), {0},
                 R"(uniform vec4 pc[5];
uniform sampler2D source;
in vec4 t0;
out vec4 fragColor;
void main() {
  vec4 sum = texture(source, t0.xy + pc[0].xy) * pc[0].z;
  for (int i = 1; i < 5; ++i) sum = texture(source, t0.xy + pc[i].xy) * pc[i].z + sum;
  fragColor = sum;
})"});
  out.push_back({"poisson_dof", "ps_2_0PS_HDR_POISSON_DOF", {{0, uvRows()}}, poissonTaps(), {0, 1},
                 R"(uniform vec4 pc[14];
uniform sampler2D scene;
uniform sampler2D blurred;
in vec4 t0;
out vec4 fragColor;
void main() {
  vec4 s = texture(scene, t0.xy);
  float b = abs(s.a * 2.0 - 1.0);
  vec3 sum = b * (texture(blurred, t0.xy).rgb - s.rgb) + s.rgb;
  for (int i = 0; i < 7; ++i) {
    vec3 near = texture(scene, pc[i].xy * b + t0.xy).rgb;
    vec3 far = texture(blurred, pc[i + 7].xy * b + t0.xy).rgb;
    sum += b * (far - near) + near;
  }
  fragColor = vec4(sum * 0.125, 1.0);
})"});
  // The lamp's pass over a lit element: the light vector (over the radius)
  // and the normal swing across the target.
  out.push_back({"dynamic_point_light", "ps_2_0ps-dyn20+P",
                 {{0, uvRows()},
                  {3, {0.7f, 0, 0, 0, 0, 0, 0, 0.35f, 0, 0.6f, 0, 0.05f, 0, 0, 0, 0}},
                  {4, {0.4f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0.3f, 0, 0, 0, 0, 0, 0}}},
                 {0.2f, 0.2f, 0.2f, 0.9f, 1.0f, 0.85f, 0.6f, 1.0f},
                 {0},
                 R"(uniform vec4 pc[2];
uniform sampler2D diffuse;
in vec4 t0;
in vec4 t3;
in vec4 t4;
out vec4 fragColor;
void main() {
  vec4 d = texture(diffuse, t0.xy);
  vec3 n = normalize(t4.xyz);
  float distance = length(t3.xyz);
  float light = clamp(dot(n, t3.xyz / distance), 0.0, 1.0) * clamp(1.0 - distance, 0.0, 1.0);
  fragColor = vec4(d.rgb * (pc[1].rgb * light), d.a * pc[0].a);
})"});
  // The depth-of-field depth pass: the view depth runs 2 to 22 across the
  // target, the focus at 12.
  out.push_back({"dynamic_depth", "ps_2_0ps-dyn20-DoF",
                 {{7, {10.0f, 0, 0, 12.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}},
                 with9(), {},
                 R"(uniform vec4 pc[10];
in vec4 t7;
out vec4 fragColor;
void main() {
  float d = t7.x - pc[9].y;
  float b = d >= 0.0 ? d * pc[9].z : d * pc[9].x;
  b = min(max(b, -1.0), pc[9].w);
  fragColor = vec4(0.0, 0.0, 0.0, b * 0.5 + 0.5);
})"});
  // A shadow record over a receiver: the cell's coordinates run past its
  // edges, the world point and normal swing across the target.
  out.push_back({"shadow_receive", "ps_2_0PS_SHADOWCAST",
                 {{0, {0.7f, 0, 0, 0.5f, 0, -0.7f, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 1}},
                  {1, {3.0f, 0, 0, 0, 0, 0, 0, 0, 0, 2.0f, 0, -4.0f, 0, 0, 0, 1}},
                  {2, {0.3f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0.3f, 0, 0, 0, 0, 0, 0}}},
                 {0.6f, -0.8f, 0.0f, 1.0f, -6.0f, 8.0f, -4.0f, 1.0f,
                  0.25f, 0.25f, 0.5f, 0.25f, 1.5f, 16.0f, 1.0f / 65536.0f, 0.0f,
                  0.1f, 0.15f, 0.2f, 1.0f},
                 {2},
                 R"(uniform vec4 pc[5];
uniform sampler2D atlas;
in vec4 t0;
in vec4 t1;
in vec4 t2;
out vec4 fragColor;
void main() {
  float cover = texture(atlas, clamp(t0.xy, 0.0, 1.0) * pc[2].xy + pc[2].zw).a;
  float inside = all(greaterThanEqual(t0.xy, vec2(0.0))) && all(lessThanEqual(t0.xy, vec2(1.0)))
                 ? 1.0 : 0.0;
  float depth = dot(t1.xyz - pc[1].xyz, pc[0].xyz);
  float fade = depth >= 0.0
               ? clamp(1.0 - min(pow(abs(depth), pc[3].y), 1e30) * pc[3].z, 0.0, 1.0) : 0.0;
  float facing = dot(t2.xyz, pc[0].xyz) <= 0.0 ? 1.0 : 0.0;
  fragColor = vec4(pc[4].rgb, clamp(cover * pc[3].x * inside * fade * facing, 0.0, 1.0));
})"});
  return out;
}

// The vertex stage both sides share: the position as it comes, and each
// set of texture coordinates a matrix of it.
std::string vertexAssembly(const ProgramCase& c) {
  std::string s = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
  for (const auto& [set, rows] : c.coordinates) {
    (void)rows;
    s += "m4x4 oT" + std::to_string(set) + ", v0, c" + std::to_string(set * 4) + "\n";
  }
  return s;
}

std::string baselineVertex(const ProgramCase& c) {
  std::string s = "#version 330 core\nlayout(location = 0) in vec4 position;\n"
                  "uniform vec4 vc[32];\nuniform vec2 texel;\n";
  for (const auto& [set, rows] : c.coordinates) {
    (void)rows;
    s += "out vec4 t" + std::to_string(set) + ";\n";
  }
  s += "void main() {\n";
  for (const auto& [set, rows] : c.coordinates) {
    (void)rows;
    const std::string k = std::to_string(set * 4), t = "t" + std::to_string(set);
    s += "  " + t + " = vec4(dot(position, vc[" + k + "]), dot(position, vc[" + k +
         " + 1]), dot(position, vc[" + k + " + 2]), dot(position, vc[" + k + " + 3]));\n";
  }
  // Direct3D's clip space: depth 0..1 and pixel centres on integers.
  s += "  vec4 p = position;\n  p.z = 2.0 * p.z - p.w;\n  p.y = -p.y;\n"
       "  p.xy += texel * p.w;\n  gl_Position = p;\n}\n";
  return s;
}

GLuint compileProgram(const std::string& vertex, const std::string& fragment, std::string& why) {
  auto stage = [&](GLenum type, const std::string& text) {
    const GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      why += log;
    }
    return shader;
  };
  const std::string fragmentText = std::string("#version 330 core\n") + fragment;
  const GLuint vs = stage(GL_VERTEX_SHADER, vertex), fs = stage(GL_FRAGMENT_SHADER, fragmentText);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) why += "the baseline does not link";
  return program;
}

// A pattern of every channel at every texel, the same for every run.
uint32_t texel(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

struct Rig {
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* targetSurface = nullptr;
  IDirect3DTexture9* pictures[3] = {};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexBuffer9* quad = nullptr;
  GLuint framebuffer = 0, vertexArray = 0, vertexBuffer = 0, sampler = 0;

  Rig() {
    test::d3d9Script().openGLShaders = 1;
    std::string why;
    direct3D = gl::createDirect3D9(&why);
    if (!direct3D) return;
    WNDCLASSA wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "ShaderPairsBenchWindow";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "ShaderPairsBenchWindow", "bench", 0, 0, 0, 64, 64);
    D3DPRESENT_PARAMETERS p;
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    if (direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                               &device) != D3D_OK) {
      device = nullptr;
      return;
    }
    device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                          D3DPOOL_DEFAULT, &target, nullptr);
    target->GetSurfaceLevel(0, &targetSurface);
    const struct {
      uint32_t width, height;
      D3DFORMAT format;
    } pictureShapes[3] = {{kWidth, kHeight, D3DFMT_A8R8G8B8},
                          {kWidth, kHeight, D3DFMT_A8R8G8B8},
                          {1024, 1024, D3DFMT_A8}};
    for (int i = 0; i < 3; ++i) {
      const auto& shape = pictureShapes[i];
      device->CreateTexture(shape.width, shape.height, 1, 0, shape.format, D3DPOOL_MANAGED,
                            &pictures[i], nullptr);
      D3DLOCKED_RECT locked;
      pictures[i]->LockRect(0, &locked, nullptr, 0);
      for (uint32_t y = 0; y < shape.height; ++y) {
        auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        for (uint32_t x = 0; x < shape.width; ++x) {
          const uint32_t v = texel(x, y, uint32_t(i));
          if (shape.format == D3DFMT_A8) {
            row[x] = uint8_t(v);
          } else {
            std::memcpy(row + x * 4, &v, 4);
          }
        }
      }
      pictures[i]->UnlockRect(0);
    }
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    device->CreateVertexDeclaration(elements, &declaration);
    const float corners[16] = {-1, 1, 0.5f, 1, 1, 1, 0.5f, 1, -1, -1, 0.5f, 1, 1, -1, 0.5f, 1};
    device->CreateVertexBuffer(sizeof corners, 0, 0, D3DPOOL_MANAGED, &quad, nullptr);
    void* data = nullptr;
    quad->Lock(0, sizeof corners, &data, 0);
    std::memcpy(data, corners, sizeof corners);
    quad->Unlock();

    // The baseline's own objects over the same target and pictures.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glName(target), 0);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::test::forgetGlState();
  }

  static GLuint glName(IDirect3DTexture9* texture) {
    return static_cast<gl::Texture9*>(texture)->store().name();
  }

  bool ready() const { return device && target && quad; }

  // The target's pixels, rows as stored.
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    gl::test::forgetGlState();
    return out;
  }
  void clearTarget() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gl::test::forgetGlState();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

// The device's side of a case: its programs made and bound, with the
// constants, pictures and states the draws need.
struct DeviceSide {
  IDirect3DVertexShader9* vertex = nullptr;
  IDirect3DPixelShader9* pixel = nullptr;
  bool prepare(const ProgramCase& c, std::string& why) {
    Rig& r = rig();
    const std::vector<uint32_t> vs = benchAssembledShader(vertexAssembly(c).c_str());
    const std::vector<uint32_t> ps = sampleBody(c.body);
    if (vs.empty() || ps.empty()) {
      why = std::string("no body ") + c.body;
      return false;
    }
    if (r.device->CreateVertexShader(vs.data(), &vertex) != D3D_OK ||
        r.device->CreatePixelShader(ps.data(), &pixel) != D3D_OK) {
      why = "the device refuses a body";
      return false;
    }
    return true;
  }
  void bind(const ProgramCase& c) {
    Rig& r = rig();
    IDirect3DDevice9* d = r.device;
    d->SetRenderTarget(0, r.targetSurface);
    d->SetDepthStencilSurface(nullptr);
    const D3DVIEWPORT9 viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    d->SetViewport(&viewport);
    for (const auto& [state, value] :
         {std::pair{D3DRS_ZENABLE, 0u}, {D3DRS_CULLMODE, uint32_t(D3DCULL_NONE)},
          {D3DRS_ALPHABLENDENABLE, 0u}, {D3DRS_ALPHATESTENABLE, 0u}, {D3DRS_FOGENABLE, 0u},
          {D3DRS_COLORWRITEENABLE, 15u}}) {
      d->SetRenderState(state, value);
    }
    d->SetVertexDeclaration(r.declaration);
    d->SetStreamSource(0, r.quad, 0, 16);
    d->SetVertexShader(vertex);
    d->SetPixelShader(pixel);
    for (const auto& [set, rows] : c.coordinates) {
      d->SetVertexShaderConstantF(uint32_t(set * 4), rows.data(), 4);
    }
    if (!c.constants.empty()) {
      d->SetPixelShaderConstantF(0, c.constants.data(), uint32_t(c.constants.size() / 4));
    }
    for (size_t s = 0; s < c.samplers.size(); ++s) {
      const uint32_t unit = uint32_t(s);
      d->SetTexture(unit, r.pictures[c.samplers[s]]);
      d->SetSamplerState(unit, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(unit, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(unit, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      d->SetSamplerState(unit, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(unit, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
  }
  bool draw() {
    IDirect3DDevice9* d = rig().device;
    bool ok = d->BeginScene() == D3D_OK;
    for (int i = 0; i < kQuads && ok; ++i) ok = d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3D_OK;
    d->EndScene();
    glFinish();
    return ok;
  }
  ~DeviceSide() {
    Rig& r = rig();
    r.device->SetVertexShader(nullptr);
    r.device->SetPixelShader(nullptr);
    for (uint32_t s = 0; s < 3; ++s) r.device->SetTexture(s, nullptr);
    if (vertex) vertex->Release();
    if (pixel) pixel->Release();
  }
};

// The baseline's side: the hand-written program with the same inputs.
struct GlslSide {
  GLuint program = 0;
  bool prepare(const ProgramCase& c, std::string& why) {
    program = compileProgram(baselineVertex(c), c.glsl, why);
    return why.empty();
  }
  void bind(const ProgramCase& c) {
    Rig& r = rig();
    glUseProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(r.vertexArray);
    std::vector<float> rows(32 * 4, 0.0f);
    for (const auto& [set, values] : c.coordinates) {
      std::copy(values.begin(), values.end(), rows.begin() + set * 16);
    }
    glUniform4fv(glGetUniformLocation(program, "vc"), 32, rows.data());
    glUniform2f(glGetUniformLocation(program, "texel"), 1.0f / float(kWidth), 1.0f / float(kHeight));
    if (!c.constants.empty()) {
      glUniform4fv(glGetUniformLocation(program, "pc"), GLsizei(c.constants.size() / 4),
                   c.constants.data());
    }
    // The samplers in the order they are declared, one unit each.
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    int unit = 0;
    for (GLint i = 0; i < count; ++i) {
      char name[64] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
      if (type != GL_SAMPLER_2D) continue;
      const int picture = c.samplers[size_t(unitOf(c, name))];
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, Rig::glName(r.pictures[picture]));
      glBindSampler(GLuint(unit), r.sampler);
      glUniform1i(glGetUniformLocation(program, name), unit);
      ++unit;
    }
  }
  // The sampler's place in the case's list: the names in the order the
  // fragment program declares them.
  static int unitOf(const ProgramCase& c, const char* name) {
    const std::string text = c.glsl;
    int index = 0;
    for (size_t at = text.find("uniform sampler2D "); at != std::string::npos;
         at = text.find("uniform sampler2D ", at + 1), ++index) {
      const size_t begin = at + 18, end = text.find(';', begin);
      if (text.compare(begin, end - begin, name) == 0) return index;
    }
    return 0;
  }
  bool draw() {
    for (int i = 0; i < kQuads; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    return true;
  }
  ~GlslSide() {
    if (program) glDeleteProgram(program);
    for (int unit = 0; unit < 3; ++unit) glBindSampler(GLuint(unit), 0);
    gl::test::forgetGlState();
  }
};

// Whether two pictures agree within two levels in every channel.
bool samePicture(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::string& why) {
  int worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
      if (d > worst) worst = d, at = i;
    }
  }
  if (a.size() != b.size() || worst > 2) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the baseline draws another picture: %d levels apart at (%zu, %zu), %08x / %08x",
                  worst, at % kWidth, at / kWidth, a.empty() ? 0u : a[at], b.empty() ? 0u : b[at]);
    why = text;
    return false;
  }
  return true;
}

// Draws both sides once and compares them; then times the side asked for.
void runPair(benchmark::State& state, const ProgramCase& c, bool baseline) {
  Rig& r = rig();
  if (!r.ready()) {
    state.SkipWithError("no OpenGL device with shaders");
    return;
  }
  std::string why;
  DeviceSide device;
  GlslSide glsl;
  if (!device.prepare(c, why) || !glsl.prepare(c, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  r.clearTarget();
  device.bind(c);
  if (!device.draw()) {
    state.SkipWithError("the device does not draw");
    return;
  }
  const std::vector<uint32_t> translated = r.pixels();
  r.clearTarget();
  glsl.bind(c);
  glsl.draw();
  const std::vector<uint32_t> written = r.pixels();
  if (!samePicture(translated, written, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (baseline) {
    glsl.bind(c);
    for (auto _ : state) glsl.draw();
  } else {
    device.bind(c);
    for (auto _ : state) device.draw();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static const std::vector<ProgramCase> all = cases();
  for (const ProgramCase& c : all) {
    benchmark::RegisterBenchmark((std::string("BM_Program/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { runPair(s, c, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_Program_Baseline_Glsl/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { runPair(s, c, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
