// The disassembler: a hand-made body as text, assemble -> disassemble ->
// assemble giving the same tokens over a set of programs, and the D3DX
// entry point over good and damaged bodies.
#include "platform/shaders/shader_disassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/d3dx9/shader_assembler.h"

using namespace platform;

namespace {

std::vector<uint32_t> assembleText(const std::string& text, std::string& errors) {
  std::vector<uint32_t> tokens;
  assembleShader(text.data(), text.size(), nullptr, nullptr, tokens, errors);
  return tokens;
}

const char* const kPrograms[] = {
    // A skinned vertex shader: bones through a0, flow control, every output.
    "vs_2_0\n"
    "dcl_position v0\ndcl_blendweight v1\ndcl_blendindices v2\ndcl_normal v3\n"
    "dcl_texcoord0 v4\ndcl_color1 v5\n"
    "def c0, 0.1, 0.333333343, -3.4e38, 1e-7\n"
    "defi i0, 4, 0, 1, 0\ndefb b0, true\n"
    "mul r1, v2, c0.w\nmova a0.x, r1.x\n"
    "m4x3 r0.xyz, v0, c[a0.x + 10]\nmov r0.w, c0.y\n"
    "m4x4 oPos, r0, c4\n"
    "loop aL, i0\nadd r2, r2, c[aL + 20]\nendloop\n"
    "rep i0\nadd r2.x, r2.x, c0.x\nendrep\n"
    "if b0\nmov oD0, v5\nelse\nmov oD0, -c1.zyxw\nendif\n"
    "if !b1\nmov r2, c[a0 + 3]\nadd r2, r2, c[a0.xyww + 1].y\nendif\n"
    "callnz l1, b0\ncallnz l1, !b2\n"
    "sincos r3.xy, r2.w, c2, c3\nlit r4, r3\ndst r5, r4, r3\nsge r6, r5, -r4.x\n"
    "slt r7, r6.yzxw, r5\nexpp r8, r7.x\nlogp r9, r8.y\nfrc r10, r9\nsgn r11, r10, r9, r8\n"
    "mov oT0.xy, v4\nmov oT7, c[a0.w]\nmov oFog, r1.x\nmov oPts, r1.y\nmov oD1, v1\n"
    "ret\nlabel l1\nnop\nret\n",
    // A pixel shader with every texture instruction and modifier of ps_2_0.
    "ps_2_0\n"
    "dcl t0.xy\ndcl_pp t1\ndcl_centroid t2.xyz\ndcl v0\ndcl v1.xyz\n"
    "dcl_2d s0\ndcl_cube s1\ndcl_volume s2\n"
    "def c0, 0.5, 1, 2, -1\ndef c31, 3.14159274, 0, 0, 65504\n"
    "texld r0, t0, s0\ntexldp r1, t1, s1\ntexldb_pp r2, t2, s2\ntexkill r0\n"
    "mul_sat r3, r0, v0\nmad_pp r3.w, r1.x, c0.y, -r2.w\ncmp r4, -r3, c0, v1\n"
    "dp2add_sat r5.x, r4, c31, r3.y\nlrp r6, r5.x, r0, r1\nnrm_pp r7.xyz, r6\n"
    "pow r8.x, r7.z, c0.z\nrcp r8.y, r8.x\nrsq r8.z, r8.y\nexp r8.w, r8.z\nlog r9.x, r8.w\n"
    "m3x3 r10.xyz, r9, c1\nm3x2 r11.xy, r10, c4\nm4x4 r9, r10, c8\nm4x3 r9.xyz, r9, c12\n"
    "m3x4 r9, r9, c16\ncrs r10.xyz, r9, r8\nabs r11, -r10\nmin r0, r11, r9\nmax r1, r0, r9\n"
    "frc r2, r1\nsincos r3.xy, r2.x, c20, c21\nsub r4, r3, r2\nadd r5, r4, r3\n"
    "dp3 r6.x, r5, r4\ndp4 r6.y, r5, r4\nmov oC0, r6.zxyw\nmov oC1, r6.wzyx\n"
    "mov oC3.xyw, r6\nmov oDepth, r6.x\nnop\n",
};

}  // namespace

TEST(ShaderDisassembler, WritesAHandMadeBodyInTheAssemblersSyntax) {
  // vs_2_0: dcl_texcoord3 v1.xy; def c4, 1, -0.5, 0, 2; mov oT0.xy, -c[a0.y + 5].x;
  // defb b3, true; loop aL, i1; endloop.
  const std::vector<uint32_t> body = {
      0xFFFE0200u, 0x0200001Fu, 0x80030005u, 0x90030001u, 0x05000051u, 0xA00F0004u,
      0x3F800000u, 0xBF000000u, 0u,          0x40000000u, 0x03000001u, 0xE0030000u,
      0xA1002005u, 0xB0550000u, 0x0200002Fu, 0xE00F0803u, 1u,          0x0200001Bu,
      0xF0E40800u, 0xF0E40001u, 0x0000001Du, 0x0000FFFFu};
  EXPECT_EQ(
      "vs_2_0\n"
      "dcl_texcoord3 v1.xy\n"
      "def c4, 1, -0.5, 0, 2\n"
      "mov oT0.xy, -c[a0.y + 5].x\n"
      "defb b3, true\n"
      "loop aL, i1\n"
      "endloop\n",
      disassembleShaderTokens(body.data(), body.size()));
  // ps_2_0: dcl_cube s2; texldp_pp r1, t0, s2; mov_sat r0.w, v1.wzyx
  const std::vector<uint32_t> pixel = {0xFFFF0200u, 0x0200001Fu, 0x98000000u, 0xA00F0802u,
                                       0x03010042u, 0x802F0001u, 0xB0E40000u, 0xA0E40802u,
                                       0x02000001u, 0x80180000u, 0x901B0001u, 0x0000FFFFu};
  EXPECT_EQ("ps_2_0\ndcl_cube s2\ntexldp_pp r1, t0, s2\nmov_sat r0.w, v1.wzyx\n",
            disassembleShaderTokens(pixel.data(), pixel.size()));
}

TEST(ShaderDisassembler, AssembleDisassembleAssembleGivesTheSameTokens) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    std::string errors;
    const std::vector<uint32_t> first = assembleText(program, errors);
    ASSERT_FALSE(first.empty()) << errors;
    const std::string text = disassembleShaderTokens(first.data(), first.size());
    const std::vector<uint32_t> second = assembleText(text, errors);
    EXPECT_EQ(first, second) << text << errors;
  }
}

TEST(ShaderDisassembler, TheD3DXEntryPointReadsWithinTheGivenBytes) {
  std::string errors;
  const std::vector<uint32_t> body = assembleText("ps_2_0\nmov oC0, c0\n", errors);
  ASSERT_FALSE(body.empty()) << errors;
  ID3DXBuffer* text = nullptr;
  ASSERT_EQ(D3D_OK,
            D3DXDisassembleShader(body.data(), uint32_t(body.size() * 4), false, nullptr, &text));
  EXPECT_STREQ("ps_2_0\nmov oC0, c0\n", static_cast<const char*>(text->GetBufferPointer()));
  text->Release();
  // Cut before its end token, the body is refused.
  EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXDisassembleShader(body.data(), uint32_t(body.size() * 4 - 4),
                                                       false, nullptr, &text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXDisassembleShader(body.data(), 8, false, nullptr, nullptr));
  // What the reader cannot decode is listed as a comment, not guessed at.
  const std::vector<uint32_t> odd = {0xFFFF0300u, 0x02000077u, 1u,         2u,
                                     0x0001FFFEu, 0u,          0x0000FFFFu};
  EXPECT_EQ("ps_3_0\n// opcode 119 at token 1\n// comment of 1 tokens\n",
            disassembleShaderTokens(odd.data(), odd.size()));
}
