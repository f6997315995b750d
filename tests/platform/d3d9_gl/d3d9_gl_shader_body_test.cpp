// The bodies the OpenGL device's CreateVertexShader and CreatePixelShader
// take: a vs_2_0 or ps_2_0 body is kept to its end token, found by the
// tokens' lengths; any other is refused with one reported line.
#include <string>
#include <vector>

#include "platform/platform_backend.h"
#include "platform/shaders/shader_reader.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

using namespace platform;

namespace {

class D3D9GlShaderBodyTest : public D3D9GlTest {
 protected:
  void SetUp() override {
    D3D9GlTest::SetUp();
    setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
  }
  void TearDown() override {
    setPlatformReporter(nullptr);
    D3D9GlTest::TearDown();
  }

  // A pixel shader when the version says so, unless `vertex`.
  HRESULT create(const std::vector<uint32_t>& body, std::vector<uint32_t>* kept = nullptr,
                 bool vertex = false) {
    const bool pixel = !vertex && (body[0] >> 16) == 0xFFFFu;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    const HRESULT r = pixel ? device->CreatePixelShader(body.data(), &ps)
                            : device->CreateVertexShader(body.data(), &vs);
    uint32_t size = 0;
    if (vs) vs->GetFunction(nullptr, &size);
    if (ps) ps->GetFunction(nullptr, &size);
    if (kept) {
      kept->assign(size / 4, 0);
      if (vs) vs->GetFunction(kept->data(), &size);
      if (ps) ps->GetFunction(kept->data(), &size);
    }
    if (vs) vs->Release();
    if (ps) ps->Release();
    return r;
  }

  std::vector<std::string> reports;
};

// vs_2_0: def c0 with a literal equal to the end token, a comment holding
// one, mov oPos, c0; ps_2_0: mov oC0, c0.
const std::vector<uint32_t> kVertex = {
    0xFFFE0200u, 0x05000051u, 0xA00F0000u, 0x0000FFFFu, 0x3F800000u, 0,          0x0000FFFFu,
    0x0001FFFEu, 0x0000FFFFu, 0x02000001u, 0xC00F0000u, 0xA0E40000u, 0x0000FFFFu};
const std::vector<uint32_t> kPixel = {0xFFFF0200u, 0x02000001u, 0x800F0800u, 0xA0E40000u,
                                      0x0000FFFFu};

}  // namespace

TEST_F(D3D9GlShaderBodyTest, KeepsTheBodyToItsEndPastLiteralsAndComments) {
  std::vector<uint32_t> kept;
  ASSERT_EQ(D3D_OK, create(kVertex, &kept));
  EXPECT_EQ(kVertex, kept);
  ASSERT_EQ(D3D_OK, create(kPixel, &kept));
  EXPECT_EQ(kPixel, kept);
  EXPECT_TRUE(reports.empty());
}

TEST_F(D3D9GlShaderBodyTest, RefusesMalformedBodiesAndOtherModelsWithOneLine) {
  struct Case {
    const char* what;
    std::vector<uint32_t> body;
    const char* reason;
    bool vertex = false;  // made as a vertex shader whatever its version
  };
  const Case cases[] = {
      {"pixel version for a vertex shader",
       {0xFFFF0200u, 0x0000FFFFu},
       "vertex shader needs",
       true},
      {"model 1", {0xFFFE0101u, 0x0000FFFFu}, "shader model 1"},
      {"model 3", {0xFFFF0300u, 0x0000FFFFu}, "shader model 3"},
      {"vs_2_x", {0xFFFE0201u, 0x0000FFFFu}, "only vs_2_0"},
      {"unknown opcode", {0xFFFF0200u, 0x00000031u, 0x0000FFFFu}, "unknown opcode 49"},
      {"register past the model",
       {0xFFFF0200u, 0x02000001u, 0x800F0800u, 0xA0E40020u, 0x0000FFFFu},
       "c32 is past"},
      {"unknown usage",
       {0xFFFE0200u, 0x0200001Fu, 0x80000011u, 0x900F0000u, 0x0000FFFFu},
       "unknown usage 17"},
      {"a body that runs on without its end",
       {0xFFFF0200u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x80000000u, 0x0000FFFFu},
       "parameter token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    EXPECT_EQ(D3DERR_INVALIDCALL, create(c.body, nullptr, c.vertex));
    ASSERT_EQ(1u, reports.size());
    EXPECT_NE(std::string::npos, reports[0].find(c.reason)) << reports[0];
    EXPECT_NE(std::string::npos, reports[0].find("refused")) << reports[0];
  }
}

TEST_F(D3D9GlShaderBodyTest, StopsLookingForTheEndAtItsBound) {
  // Comments of the longest length one after another, with an end token
  // only past the bound: the walk gives up within the bound.
  std::vector<uint32_t> body(kShaderBodyTokenLimit + 0x10000u, 0u);
  body[0] = 0xFFFE0200u;
  for (size_t i = 1; i + 0x8000u < body.size(); i += 0x8000u) body[i] = 0x7FFFFFFEu;
  body.back() = 0x0000FFFFu;
  EXPECT_EQ(D3DERR_INVALIDCALL, create(body));
  ASSERT_EQ(1u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("runs past the 65536 tokens available"))
      << reports[0];
}
