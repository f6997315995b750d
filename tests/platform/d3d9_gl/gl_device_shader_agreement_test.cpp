// The OpenGL device's shader creation against the token reader over damaged
// bodies: the device takes a body exactly when the reader, given the
// device's rules (gl::shaderReadRules), takes it, and a refusal reports the
// reader's reason. The device walks a body to its end token with no size,
// so each one lies at the start of a block of the device's whole bound,
// zeros after it.
#include <string>
#include <vector>

#include "platform/d3d9_gl/gl_shaders.h"
#include "platform/d3dx9/shader_assembler.h"
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"
#include "tests/platform/shaders/shader_body_mutator.h"

using namespace platform;

TEST_F(GlDeviceShaderTest, TakesADamagedBodyExactlyWhenTheReaderDoes) {
  std::vector<std::vector<uint32_t>> seeds;
  for (const char* text : kShaderMutationSeeds) seeds.push_back(assemble(text));
  ASSERT_EQ(2u, seeds.size());
  ShaderBodyMutator mutator(20261227u);
  std::vector<uint32_t> block(kShaderBodyTokenLimit, 0u);
  size_t used = 0;
  int taken = 0, refused = 0;
  for (int round = 0; round < 24000; ++round) {
    const std::vector<uint32_t> body = mutator.mutate(seeds[size_t(round) % seeds.size()]);
    std::fill(block.begin(), block.begin() + long(used), 0u);
    std::copy(body.begin(), body.end(), block.begin());
    used = body.size();
    DecodedShader program;
    std::string why;
    const bool read = readShader(block.data(), body.size(), gl::shaderReadRules(), program, why);
    reports.clear();
    HRESULT created;
    IDirect3DUnknown* shader = nullptr;
    if (!body.empty() && (body[0] >> 16) == 0xFFFFu) {
      IDirect3DPixelShader9* s = nullptr;
      created = device->CreatePixelShader(block.data(), &s);
      shader = s;
    } else {
      IDirect3DVertexShader9* s = nullptr;
      created = device->CreateVertexShader(block.data(), &s);
      shader = s;
    }
    if (shader) shader->Release();
    ASSERT_EQ(read, created == D3D_OK) << why << "\n"
                                      << (reports.empty() ? std::string() : reports.back());
    if (read) {
      ++taken;
      continue;
    }
    ++refused;
    // A body cut short reads on into the zeros for the device, and one
    // without a version of either kind is refused by its kind first; any
    // other refusal is the reader's, word for word.
    const bool cut = why.find("no end token") != std::string::npos ||
                     why.find("runs past") != std::string::npos;
    const bool kind = !body.empty() && ((body[0] >> 16) == 0xFFFEu || (body[0] >> 16) == 0xFFFFu);
    ASSERT_EQ(1u, reports.size()) << why;
    if (!cut && kind) {
      EXPECT_NE(std::string::npos, reports[0].find(why)) << reports[0] << "\n" << why;
    }
  }
  EXPECT_GT(taken, 1000);
  EXPECT_GT(refused, 1000);
}
