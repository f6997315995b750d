// D3DXAssembleShader against token words written from the token format
// (opcode 0-15, control 16-23, length 24-27; parameters: number 0-10, type
// 28-30 and 11-12, relative 13, mask 16-19, result modifier 20-23, swizzle
// 16-23, source modifier 24-27, bit 31), and its errors with their lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"

using namespace platform;

namespace {

// Holds copies of what one call gave back, so the buffers can be released before a test looks at
// them. A buffer that was not handed out leaves its member empty, which the error tests rely on
// when they check that no tokens came back.
struct Assembled {
  HRESULT result;
  std::vector<uint32_t> tokens;
  std::string errors;
};

// Takes the length from the string itself, so an empty source is passed as length 0 rather than as
// a missing text. No include handler is given, so a case here cannot use #include.
Assembled assemble(const std::string& source, const D3DXMACRO* defines = nullptr,
                   uint32_t flags = 0) {
  Assembled a;
  // Both pointers start null because the copying below decides by them whether a buffer exists.
  ID3DXBuffer* shader = nullptr;
  ID3DXBuffer* errors = nullptr;
  a.result = D3DXAssembleShader(source.data(), uint32_t(source.size()), defines, nullptr, flags,
                                &shader, &errors);
  if (shader) {
    const auto* words = static_cast<const uint32_t*>(shader->GetBufferPointer());
    // The buffer size is in bytes and a token is four, so 20 bytes become 5 words. The copy has to
    // come before the Release, which may free the memory behind words.
    a.tokens.assign(words, words + shader->GetBufferSize() / 4);
    shader->Release();
  }
  if (errors) {
    // Read as a C string up to its terminating null; the buffer's own size is not consulted.
    a.errors = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
  }
  return a;
}

// The source may span several lines, but its final newline is left to expectTokens.
struct Case {
  const char* source;            // after the version line
  std::vector<uint32_t> tokens;  // between the version and the end token
};

// Declarations of every input and sampler a case may read, put before it
// (a body reads only what it declares); their tokens, three a dcl, are left
// out of the comparison.
std::string declarations(bool pixel) {
  std::string text;
  if (!pixel) {
    // Each register takes the texcoord index of its own number, so the sixteen usages differ.
    // Sixteen lines of three tokens make the 48 words that expectTokens skips; a change here needs
    // the same change there.
    for (int v = 0; v < 16; ++v) text += "dcl_texcoord" + std::to_string(v) + " v" + std::to_string(v) + "\n";
    return text;
  }
  // The pixel set is 2 colour inputs, 8 texture coordinates and 16 samplers, 26 declarations in
  // all.
  text = "dcl v0\ndcl v1\n";
  for (int t = 0; t < 8; ++t) text += "dcl t" + std::to_string(t) + "\n";
  for (int s = 0; s < 16; ++s) text += "dcl_2d s" + std::to_string(s) + "\n";
  return text;
}

// Wraps the case in a version line and the declarations, assembles it and compares what is left
// once both ends are cut away. The ASSERTs end only this function, so the caller's loop goes on to
// its next case.
void expectTokens(bool pixel, const Case& c, uint32_t flags = 0) {
  SCOPED_TRACE(c.source);
  // Words taken by declarations(): 78 for a pixel shader, 48 for a vertex shader. The count must
  // follow that function, or the body would be cut at the wrong place.
  const size_t declared = pixel ? 3 * 26 : 3 * 16;
  const Assembled a = assemble(
      std::string(pixel ? "ps_2_0\n" : "vs_2_0\n") + declarations(pixel) + c.source + "\n",
      nullptr, flags);
  ASSERT_EQ(D3D_OK, a.result) << a.errors;
  // Guards the iterators below: with fewer words than version, declarations and end token, the
  // range for the body would run backwards.
  ASSERT_GE(a.tokens.size(), 2u + declared);
  // The high half tells the pixel shader from the vertex shader, the low half is version 2.0.
  EXPECT_EQ(pixel ? 0xFFFF0200u : 0xFFFE0200u, a.tokens.front());
  EXPECT_EQ(0x0000FFFFu, a.tokens.back());
  // For the vertex nop there are 51 words: one version, 48 declared, the nop at index 49 and the
  // end token, so the body is that one word.
  const std::vector<uint32_t> body(a.tokens.begin() + 1 + long(declared), a.tokens.end() - 1);
  EXPECT_EQ(c.tokens, body);
}

}  // namespace

// Every case must pass validation, as no flags are given. The dcl cases name a v register that the
// declarations put before them have already declared, and this too must be accepted.
TEST(ShaderAssembler, VertexInstructionsBecomeTheirTokens) {
  // Take add r1.xy, r2.x, -c3.yz. 0x03000002 is opcode 2 with three words after it; 0x80030001 has
  // mask 3 for xy and number 1. In 0xA1A90003 the 1 after the A is the negation and A9 is the
  // swizzle, two bits a component from the lowest: 1, 2, 2, 2, so y z z z. Register types above 7
  // spill into bits 11 and 12: b1 in 0xE0E40801 has 6 in bits 28-30 and bit 11 adds 8, giving type
  // 14.
  const Case cases[] = {
      {"nop", {0x00000000u}},
      {"mov r0, v0", {0x02000001u, 0x800F0000u, 0x90E40000u}},
      // .x replicates; .yz repeats its last component: y z z z.
      {"add r1.xy, r2.x, -c3.yz", {0x03000002u, 0x80030001u, 0x80000002u, 0xA1A90003u}},
      {"sub r0, r1, r2", {0x03000003u, 0x800F0000u, 0x80E40001u, 0x80E40002u}},
      {"mad oD0, v0, c0.x, c1.w",
       {0x04000004u, 0xD00F0000u, 0x90E40000u, 0xA0000000u, 0xA0FF0001u}},
      {"mul oD1.w, v0, c1", {0x03000005u, 0xD0080001u, 0x90E40000u, 0xA0E40001u}},
      {"rcp r0.w, r1.x", {0x02000006u, 0x80080000u, 0x80000001u}},
      {"rsq r0.x, r1.w", {0x02000007u, 0x80010000u, 0x80FF0001u}},
      {"dp3 r0.x, r1, r2", {0x03000008u, 0x80010000u, 0x80E40001u, 0x80E40002u}},
      {"dp4 oPos.z, v0, c2", {0x03000009u, 0xC0040000u, 0x90E40000u, 0xA0E40002u}},
      {"min r0, r1, r2", {0x0300000Au, 0x800F0000u, 0x80E40001u, 0x80E40002u}},
      {"max r0, r1, r2", {0x0300000Bu, 0x800F0000u, 0x80E40001u, 0x80E40002u}},
      {"slt r0, r1, r2", {0x0300000Cu, 0x800F0000u, 0x80E40001u, 0x80E40002u}},
      {"sge r0, r1, r2", {0x0300000Du, 0x800F0000u, 0x80E40001u, 0x80E40002u}},
      {"exp r0, r1.x", {0x0200000Eu, 0x800F0000u, 0x80000001u}},
      {"log r0, r1.x", {0x0200000Fu, 0x800F0000u, 0x80000001u}},
      {"lit r0, r1", {0x02000010u, 0x800F0000u, 0x80E40001u}},
      {"dst r0, r1, r2", {0x03000011u, 0x800F0000u, 0x80E40001u, 0x80E40002u}},
      {"lrp r0, r1, r2, r3", {0x04000012u, 0x800F0000u, 0x80E40001u, 0x80E40002u, 0x80E40003u}},
      {"frc r0, r1", {0x02000013u, 0x800F0000u, 0x80E40001u}},
      {"m4x4 oPos, v0, c0", {0x03000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u}},
      {"m4x3 r0.xyz, v0, c4", {0x03000015u, 0x80070000u, 0x90E40000u, 0xA0E40004u}},
      {"m3x4 r0, v0, c8", {0x03000016u, 0x800F0000u, 0x90E40000u, 0xA0E40008u}},
      {"m3x3 r0.xyz, v1, c4", {0x03000017u, 0x80070000u, 0x90E40001u, 0xA0E40004u}},
      {"m3x2 r0.xy, v1, c4", {0x03000018u, 0x80030000u, 0x90E40001u, 0xA0E40004u}},
      {"pow r0.x, r1.x, r2.y", {0x03000020u, 0x80010000u, 0x80000001u, 0x80550002u}},
      {"crs r0.xyz, r1, r2", {0x03000021u, 0x80070000u, 0x80E40001u, 0x80E40002u}},
      {"sgn r0, r1, r2, r3", {0x04000022u, 0x800F0000u, 0x80E40001u, 0x80E40002u, 0x80E40003u}},
      {"abs r0, -r1", {0x02000023u, 0x800F0000u, 0x81E40001u}},
      {"nrm r0.xyz, r1", {0x02000024u, 0x80070000u, 0x80E40001u}},
      {"sincos r0.xy, r1.x, c0, c1",
       {0x04000025u, 0x80030000u, 0x80000001u, 0xA0E40000u, 0xA0E40001u}},
      {"mova a0.x, r0.x", {0x0200002Eu, 0xB0010000u, 0x80000000u}},
      {"expp r0, r1.x", {0x0200004Eu, 0x800F0000u, 0x80000001u}},
      {"logp r0, r1.x", {0x0200004Fu, 0x800F0000u, 0x80000001u}},
      {"mov oFog, c4.x", {0x02000001u, 0xC00F0001u, 0xA0000004u}},
      {"mov oPts, c4", {0x02000001u, 0xC00F0002u, 0xA0E40004u}},
      {"mov oT7.xy, v1", {0x02000001u, 0xE0030007u, 0x90E40001u}},
      // Three components repeat the last (x y z z), two likewise (w x x x).
      {"mov r0, v1.xyz", {0x02000001u, 0x800F0000u, 0x90A40001u}},
      {"mov r0, v0.wx", {0x02000001u, 0x800F0000u, 0x90030000u}},
      // Relative addressing: the source has bit 13 and a token for a0 or aL
      // follows with the swizzle written (x replicated for a0.x, .xyzw for
      // a bare a0 or aL), its x naming the component.
      {"mov oT0.xy, c[a0.x + 5]", {0x03000001u, 0xE0030000u, 0xA0E42005u, 0xB0000000u}},
      {"mov r0, -c[a0.y + 2].x", {0x03000001u, 0x800F0000u, 0xA1002002u, 0xB0550000u}},
      {"mov r0, c12[a0.w]", {0x03000001u, 0x800F0000u, 0xA0E4200Cu, 0xB0FF0000u}},
      {"mov r0, c0[a0]", {0x03000001u, 0x800F0000u, 0xA0E42000u, 0xB0E40000u}},
      {"mov r0, c0[a0.xyww]", {0x03000001u, 0x800F0000u, 0xA0E42000u, 0xB0F40000u}},
      {"loop aL, i0\nmov r0, c[aL + 7]\nendloop",
       {0x0200001Bu, 0xF0E40800u, 0xF0E40000u, 0x03000001u, 0x800F0000u, 0xA0E42007u,
        0xF0E40800u, 0x0000001Du}},
      {"loop aL, i0\nmov r0, c0[aL]\nendloop",
       {0x0200001Bu, 0xF0E40800u, 0xF0E40000u, 0x03000001u, 0x800F0000u, 0xA0E42000u,
        0xF0E40800u, 0x0000001Du}},
      {"dcl_position v0", {0x0200001Fu, 0x80000000u, 0x900F0000u}},
      {"dcl_blendweight v1", {0x0200001Fu, 0x80000001u, 0x900F0001u}},
      {"dcl_blendindices v2", {0x0200001Fu, 0x80000002u, 0x900F0002u}},
      {"dcl_normal v3", {0x0200001Fu, 0x80000003u, 0x900F0003u}},
      {"dcl_psize v4.x", {0x0200001Fu, 0x80000004u, 0x90010004u}},
      {"dcl_texcoord3 v5.xy", {0x0200001Fu, 0x80030005u, 0x90030005u}},
      {"dcl_tangent v6", {0x0200001Fu, 0x80000006u, 0x900F0006u}},
      {"dcl_binormal v7", {0x0200001Fu, 0x80000007u, 0x900F0007u}},
      {"dcl_color1 v8", {0x0200001Fu, 0x8001000Au, 0x900F0008u}},
      {"dcl_fog v9", {0x0200001Fu, 0x8000000Bu, 0x900F0009u}},
      {"dcl_depth v10", {0x0200001Fu, 0x8000000Cu, 0x900F000Au}},
      {"dcl_sample v15", {0x0200001Fu, 0x8000000Du, 0x900F000Fu}},
      {"def c4, 1.0, -0.5, 0, 2",
       {0x05000051u, 0xA00F0004u, 0x3F800000u, 0xBF000000u, 0u, 0x40000000u}},
      {"defi i2, 3, 0, -1, 255", {0x05000030u, 0xF00F0002u, 3u, 0u, 0xFFFFFFFFu, 255u}},
      {"defb b1, true", {0x0200002Fu, 0xE00F0801u, 1u}},
      {"defb b15, false", {0x0200002Fu, 0xE00F080Fu, 0u}},
      {"if b1\nelse\nendif", {0x01000028u, 0xE0E40801u, 0x0000002Au, 0x0000002Bu}},
      {"loop aL, i0\nendloop", {0x0200001Bu, 0xF0E40800u, 0xF0E40000u, 0x0000001Du}},
      {"rep i1\nendrep", {0x01000026u, 0xF0E40001u, 0x00000027u}},
      {"call l2\nret\nlabel l2\nret",
       {0x01000019u, 0xA0E41002u, 0x0000001Cu, 0x0100001Eu, 0xA0E41002u, 0x0000001Cu}},
      {"callnz l0, b2\nret\nlabel l0\nret",
       {0x0200001Au, 0xA0E41000u, 0xE0E40802u, 0x0000001Cu, 0x0100001Eu, 0xA0E41000u, 0x0000001Cu}},
      // The NOT of a boolean condition: source modifier 13.
      {"callnz l0, !b0\nret\nlabel l0\nret",
       {0x0200001Au, 0xA0E41000u, 0xEDE40800u, 0x0000001Cu, 0x0100001Eu, 0xA0E41000u, 0x0000001Cu}},
      {"if !b5\nendif", {0x01000028u, 0xEDE40805u, 0x0000002Bu}},
  };
  for (const Case& c : cases) expectTokens(false, c);
}

// The same comparison for ps_2_0. Cases such as a lone dcl write no colour output and must still
// assemble.
TEST(ShaderAssembler, PixelInstructionsBecomeTheirTokens) {
  // Result modifiers are bits that add up: _sat is 1, _pp is 2 and _centroid is 4 in bits 20-23,
  // so dp2add_sat_pp with mask x gives 0x80310000. The projected and biased texture loads share
  // opcode 0x42 and differ in the control field, 1 for texldp and 2 for texldb. A sampler's dcl
  // holds the texture type from bit 27 up: 2 for 2d, 3 for cube and 4 for volume, hence
  // 0x90000000, 0x98000000 and 0xA0000000.
  const Case cases[] = {
      {"dcl t0.xy", {0x0200001Fu, 0x80000000u, 0xB0030000u}},
      {"dcl_pp t1", {0x0200001Fu, 0x80000000u, 0xB02F0001u}},
      {"dcl_centroid t2.xyz", {0x0200001Fu, 0x80000000u, 0xB0470002u}},
      {"dcl v1", {0x0200001Fu, 0x80000000u, 0x900F0001u}},
      {"dcl_2d s0", {0x0200001Fu, 0x90000000u, 0xA00F0800u}},
      {"dcl_cube s1", {0x0200001Fu, 0x98000000u, 0xA00F0801u}},
      {"dcl_volume s15", {0x0200001Fu, 0xA0000000u, 0xA00F080Fu}},
      {"texld r0, t0, s0", {0x03000042u, 0x800F0000u, 0xB0E40000u, 0xA0E40800u}},
      {"texldp r1, t1, s1", {0x03010042u, 0x800F0001u, 0xB0E40001u, 0xA0E40801u}},
      {"texldb_pp r2, r3, s2", {0x03020042u, 0x802F0002u, 0x80E40003u, 0xA0E40802u}},
      {"texkill t0", {0x01000041u, 0xB00F0000u}},
      {"texkill r1.xyz", {0x01000041u, 0x80070001u}},
      {"mul_sat r0, r1, c31", {0x03000005u, 0x801F0000u, 0x80E40001u, 0xA0E4001Fu}},
      {"cmp_pp r0, -r1, r2, r3", {0x04000058u, 0x802F0000u, 0x81E40001u, 0x80E40002u, 0x80E40003u}},
      {"dp2add_sat_pp r0.x, r1, r2, r3.x",
       {0x0400005Au, 0x80310000u, 0x80E40001u, 0x80E40002u, 0x80000003u}},
      {"mov oC0, r0", {0x02000001u, 0x800F0800u, 0x80E40000u}},
      {"mov oC3, v0", {0x02000001u, 0x800F0803u, 0x90E40000u}},
      {"mov oDepth, r0.x", {0x02000001u, 0x900F0800u, 0x80000000u}},
      // ps_2_0 reads the identity, a replicate or one of three rotations.
      {"mov r0, v1.yzxw", {0x02000001u, 0x800F0000u, 0x90C90001u}},
      {"mov r0, v0.zxyw", {0x02000001u, 0x800F0000u, 0x90D20000u}},
      {"mov r0.rg, t0.rgba", {0x02000001u, 0x80030000u, 0xB0E40000u}},
      {"mov r11, c0.wzyx", {0x02000001u, 0x800F000Bu, 0xA01B0000u}},
      {"add r0, r1, -c2", {0x03000002u, 0x800F0000u, 0x80E40001u, 0xA1E40002u}},
      {"mad r0, r1, r2, r3", {0x04000004u, 0x800F0000u, 0x80E40001u, 0x80E40002u, 0x80E40003u}},
      {"rcp_pp r0.x, r1.w", {0x02000006u, 0x80210000u, 0x80FF0001u}},
      {"nrm_pp r0.xyz, t1", {0x02000024u, 0x80270000u, 0xB0E40001u}},
      {"pow r0.w, r1.x, c0.y", {0x03000020u, 0x80080000u, 0x80000001u, 0xA0550000u}},
      {"lrp r0, v0.w, r1, r2", {0x04000012u, 0x800F0000u, 0x90FF0000u, 0x80E40001u, 0x80E40002u}},
      {"m4x4 r0, t0, c0", {0x03000014u, 0x800F0000u, 0xB0E40000u, 0xA0E40000u}},
      {"m3x2 r0.xy, t0, c0", {0x03000018u, 0x80030000u, 0xB0E40000u, 0xA0E40000u}},
      {"sincos r0.y, r1.x, c0, c1",
       {0x04000025u, 0x80020000u, 0x80000001u, 0xA0E40000u, 0xA0E40001u}},
      {"frc r0, t0", {0x02000013u, 0x800F0000u, 0xB0E40000u}},
      {"exp r0.x, r1.y", {0x0200000Eu, 0x80010000u, 0x80550001u}},
      {"log r0.x, r1.z", {0x0200000Fu, 0x80010000u, 0x80AA0001u}},
      {"crs r0.xyz, r1, r2", {0x03000021u, 0x80070000u, 0x80E40001u, 0x80E40002u}},
      {"abs r0, r1", {0x02000023u, 0x800F0000u, 0x80E40001u}},
      {"def c31, 0.25, 1e-3, -2.5, 100",
       {0x05000051u, 0xA00F001Fu, 0x3E800000u, 0x3A83126Fu, 0xC0200000u, 0x42C80000u}},
  };
  for (const Case& c : cases) expectTokens(true, c);
}

TEST(ShaderAssembler, TakesTheVersionWithDots) {
  // The first pair spells out its type because the bare braces after it give the compiler nothing
  // to deduce one from. The capital PS checks that the case of the letters does not matter.
  for (const auto& [text, version] : {std::pair<const char*, uint32_t>{"vs.2.0\nnop\n", 0xFFFE0200u},
                                      {"ps.2.0\nmov oC0, c0\n", 0xFFFF0200u},
                                      {"PS.2.0\nmov oC0, c0\n", 0xFFFF0200u}}) {
    const Assembled a = assemble(text);
    ASSERT_EQ(D3D_OK, a.result) << text << a.errors;
    // Calling front() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(a.tokens.empty());
    EXPECT_EQ(version, a.tokens.front()) << text;
  }
  // The dotted form is held to the same two versions, and 2.x does not pass for 2.0.
  for (const char* text : {"vs.3.0\n", "ps.1.4\n", "vs.2.x\n"}) {
    const Assembled a = assemble(text);
    EXPECT_EQ(D3DXERR_INVALIDDATA, a.result) << text;
    EXPECT_NE(std::string::npos, a.errors.find("(1): error: only vs_2_0 and ps_2_0")) << a.errors;
  }
  // Mixing the two spellings does not hide the repetition: the dotted line counts as a second
  // version statement.
  EXPECT_NE(std::string::npos,
            assemble("vs_2_0\nvs.2.0\n").errors.find("(2): error: a second version statement"));
}

// Without validation the words are what the text says; the device's
// creation holds them to the model.
TEST(ShaderAssembler, WithoutValidationWritesWhatTheTextSays) {
  // Each case breaks a rule of the model but still fits the token format. l2047 is 0x7FF, the
  // largest number that bits 0-10 can hold, and c300 is written as 0x12C although vs_2_0 ends at
  // c255. The lone endif shows that block pairing is not enforced here either.
  const Case vertex[] = {
      {"sincos r0, r1.x, c0, c1",
       {0x04000025u, 0x800F0000u, 0x80000001u, 0xA0E40000u, 0xA0E40001u}},
      {"call l2047", {0x01000019u, 0xA0E417FFu}},
      {"mov r12, c300", {0x02000001u, 0x800F000Cu, 0xA0E4012Cu}},
      {"mov_sat r0, v0", {0x02000001u, 0x801F0000u, 0x90E40000u}},
      {"loop aL, i0\nrep i1\nendrep\nendloop",
       {0x0200001Bu, 0xF0E40800u, 0xF0E40000u, 0x01000026u, 0xF0E40001u, 0x00000027u,
        0x0000001Du}},
      {"endif", {0x0000002Bu}},
      {"texkill r0", {0x01000041u, 0x800F0000u}},
  };
  for (const Case& c : vertex) {
    // The flag reaches the call for the whole text, so the declarations in front are assembled
    // without validation as well.
    expectTokens(false, c, D3DXSHADER_SKIPVALIDATION);
    // Validated, each is refused.
    EXPECT_EQ(D3DXERR_INVALIDDATA, assemble(std::string("vs_2_0\n") + c.source + "\n").result)
        << c.source;
  }
  // Both the _sat on frc and the .xy swizzle are refused for ps_2_0 when validation is on. The
  // swizzle repeats its last component, x y y y, which packs to 0x54.
  expectTokens(true, {"frc_sat r0, r1.xy", {0x02000013u, 0x801F0000u, 0x80540001u}},
               D3DXSHADER_SKIPVALIDATION);
  // What cannot be written at all stays an error.
  for (const char* text : {"vs_2_0\nfoo r0\n", "vs_2_0\nmov r0\n", "vs_2_0\nmov q0, v0\n",
                           "vs_2_0\ndef c0, 1, 2, x, 4\n"}) {
    // An unknown instruction, a missing operand, an unknown register and a value that is no number
    // have no token to stand for them, so skipping validation cannot let them through.
    const Assembled a = assemble(text, nullptr, D3DXSHADER_SKIPVALIDATION);
    EXPECT_EQ(D3DXERR_INVALIDDATA, a.result) << text;
    EXPECT_NE(std::string::npos, a.errors.find("(2): error: ")) << a.errors;
  }
}

// D3DX's code for a text that does not assemble.
static_assert(uint32_t(D3DXERR_INVALIDDATA) == 0x88760B59u, "D3DXERR_INVALIDDATA");

// Each source is assembled with validation on and must fail with the right message at the right
// line. Only a part of the message is compared, so its wording around that part may change freely.
TEST(ShaderAssembler, ErrorsNameTheirLineAndWhatWasWrong) {
  // Lines count from 1, with the version statement normally on the first.
  struct Error {
    const char* source;
    int line;
    const char* what;
  };
  const Error errors[] = {
      {"mov r0, v0\n", 1, "version statement (vs_2_0 or ps_2_0) must come first"},
      {"", 1, "no version statement"},
      {"vs_3_0\nmov r0, v0\n", 1, "only vs_2_0 and ps_2_0 are assembled, not vs_3_0"},
      {"ps_1_4\n", 1, "not ps_1_4"},
      {"vs_2_0\nmov r0, v0\nfoo r0\n", 3, "unknown instruction foo"},
      {"vs_2_0\n\n\nmov r12, v0\n", 4, "r12 is past vs_2_0's r0..r11"},
      {"vs_2_0\nmov r0, c256\n", 2, "c256 is past"},
      {"ps_2_0\nmov r0, c32\n", 2, "c32 is past ps_2_0's c0..c31"},
      {"ps_2_0\nmov r0, v2\n", 2, "v2 is past"},
      {"ps_2_0\nmova a0.x, r0\n", 2, "mova is not an instruction of ps_2_0"},
      {"vs_2_0\ntexld r0, r1, s0\n", 2, "texld is not an instruction of vs_2_0"},
      {"ps_2_0\ndcl_2d s0\ntexld r0, t0\n", 3, "texld takes 3 operands"},
      {"vs_2_0\nmov r0, r1_abs\n", 2, "needs shader model 3"},
      {"ps_2_0\nmov r0, r1_bx2\n", 2, "_bx2 modifier of r1_bx2 belongs to shader model 1"},
      {"ps_2_0\nadd r0, 1-r1, r2\n", 2, "complement"},
      {"ps_2_0\nadd_x2 r0, r1, r2\n", 2, "result shift _x2"},
      {"vs_2_0\nmov_sat r0, v0\n", 2, "modifiers on mov are not part of vs_2_0"},
      {"ps_2_0\nmov_sat oC0, r0\n", 2, "_sat on output register oC0"},
      {"vs_2_0\nmov r0.yx, v0\n", 2, "bad write mask .yx"},
      {"vs_2_0\nmov r0, v0.xq\n", 2, "bad swizzle .xq"},
      {"vs_2_0\nmov r0, q0\n", 2, "unknown register q0"},
      {"ps_2_0\nmov r0, a0\n", 2, "unknown register a0 in ps_2_0"},
      {"vs_2_0\ndcl_foo v0\n", 2, "unknown usage dcl_foo"},
      {"vs_2_0\ndcl_texcoord16 v0\n", 2, "past 15"},
      {"vs_2_0\ndcl v0\n", 2, "needs a usage"},
      {"vs_2_0\ndcl_position oPos\n", 2, "dcl cannot write oPos"},
      {"ps_2_0\ndcl s0\n", 2, "needs a texture type"},
      {"ps_2_0\ndcl_texcoord0 t0\n", 2, "plain dcl"},
      {"ps_2_0\ndcl_2d t0\n", 2, "for samplers only"},
      {"vs_2_0\nif b0\nmov r0, v0\n", 2, "if without its end"},
      {"vs_2_0\nendif\n", 2, "endif without its if"},
      {"vs_2_0\nif b0\nelse\nelse\nendif\n", 4, "a second else"},
      {"vs_2_0\nloop aL, i0\nendrep\n", 3, "endrep without its rep"},
      {"vs_2_0\ncall l1\nret\n", 2, "call of l1 with no label"},
      {"vs_2_0\nret\nlabel l1\nret\nlabel l1\nret\n", 5, "label l1 given twice"},
      {"vs_2_0\nif c0\nendif\n", 2, "if cannot read c0"},
      {"vs_2_0\ndef c0, 1, 2, x, 4\n", 2, "def: bad value x"},
      {"vs_2_0\ndef c0, 1, 2, 3\n", 2, "def takes a register and four values"},
      {"vs_2_0\ndef c0, 1, 2, 3, 1e99\n", 2, "bad value 1e99"},
      {"vs_2_0\ndefi i0, 1, 2, 3, 9999999999\n", 2, "bad value"},
      {"vs_2_0\ndefb b0, 1\n", 2, "defb takes true or false"},
      {"ps_2_0\ndefb b0, true\n", 2, "defb is not an instruction of ps_2_0"},
      {"vs_2_0\nsincos r0, r1.x, c0, c1\n", 2, "sincos writes .x, .y or .xy"},
      {"vs_2_0\nmov r0, c[r0.x]\n", 2, "relative address through r0.x"},
      {"vs_2_0\nmov r0, c[a0.q]\n", 2, "bad swizzle of the relative address a0.q"},
      {"vs_2_0\nmov r0, !c0\n", 2, "source modifier 13 on c0 is not part of vs_2_0"},
      {"vs_2_0\nif -b0\nendif\n", 2, "negated b0"},
      {"vs_2_0\nmov r0, r[a0.x]\n", 2, "only the c registers"},
      {"vs_2_0\nmov r0, c[a0.x + aL]\n", 2, "two address registers"},
      {"ps_2_0\nmov r0, c[a0.x]\n", 2, "unknown register a0 in ps_2_0"},
      {"vs_2_0\nm4x4 r0, v0, -c0\n", 2, "cannot be negated"},
      {"vs_2_0\nm4x4 oPos, v0, c0.x\n", 2, "the matrix of m4x4 cannot be negated or swizzled"},
      {"ps_2_0\nmov r0, v0.xy\n", 2, "the swizzle of v0.xy is not part of ps_2_0"},
      {"ps_2_0\nfrc_sat r0, r1\n", 2, "_sat is not taken by frc"},
      {"ps_2_0\ndcl_2d s0\ntexld_sat r0, t0, s0\n", 3, "_sat is not taken by texld"},
      {"vs_2_0\nloop aL, i0\nrep i1\nendrep\nendloop\n", 3, "nest one deep"},
      {"vs_2_0\ncall l0\nret\nlabel l0\ncall l1\nret\nlabel l1\nret\n", 5,
       "a subroutine calls another"},
      {"vs_2_0\nmov oPos, oPos\n", 2, "mov cannot read oPos"},
      {"vs_2_0\nmov c0, r0\n", 2, "mov cannot write c0"},
      {"vs_2_0\nvs_2_0\n", 2, "a second version statement"},
      {"vs_2_0\n#error stop here\n", 2, "#error stop here"},
  };
  for (const Error& e : errors) {
    SCOPED_TRACE(e.source);
    const Assembled a = assemble(e.source);
    EXPECT_EQ(D3DXERR_INVALIDDATA, a.result);
    // A refused text must not hand out a partial shader.
    EXPECT_TRUE(a.tokens.empty());
    // One of the lines given for that source line says what was wrong.
    const std::string place = "(" + std::to_string(e.line) + "): error: ";
    bool found = false;
    for (size_t at = a.errors.find(place); at != std::string::npos && !found;
         at = a.errors.find(place, at + 1)) {
      // Cuts the text at the newline, so a message belonging to another line cannot satisfy the
      // check. Without a newline find gives npos, and the huge count that results makes substr run
      // to the end.
      const std::string line = a.errors.substr(at, a.errors.find('\n', at) - at);
      found = line.find(e.what) != std::string::npos;
    }
    EXPECT_TRUE(found) << a.errors;
  }
}

// Assembly goes on after a bad line, so one call reports them all.
TEST(ShaderAssembler, EveryBadLineIsReportedAndTheSlotLimitAtTheLineThatPassesIt) {
  const Assembled two = assemble("vs_2_0\nfoo r0\nmov r0, v0\nbar\n");
  EXPECT_NE(std::string::npos, two.errors.find("(2): error: unknown instruction foo"));
  EXPECT_NE(std::string::npos, two.errors.find("(4): error: unknown instruction bar"));

  std::string source = "vs_2_0\n";
  for (int i = 0; i < 257; ++i) source += "mov r0, c0\n";
  const Assembled many = assemble(source);
  EXPECT_EQ(D3DXERR_INVALIDDATA, many.result);
  EXPECT_NE(std::string::npos, many.errors.find("(258): error: more than vs_2_0's 256"))
      << many.errors;
  // One mov line is 11 characters with its newline; removing the last leaves exactly 256 slots,
  // which must be accepted.
  source.erase(source.size() - 11);
  EXPECT_EQ(D3D_OK, assemble(source).result);

  std::string pixel = "ps_2_0\ndcl_2d s0\ndcl t0\n";
  for (int i = 0; i < 33; ++i) pixel += "texld r0, t0, s0\n";
  EXPECT_NE(std::string::npos, assemble(pixel).errors.find("(36): error: more than ps_2_0's 32"));
}

TEST(ShaderAssembler, CallsWithoutSourceOrOutputAreRefused) {
  ID3DXBuffer* shader = nullptr;
  // The missing source is refused although its length is 4. The error buffer is optional, and null
  // is passed for it throughout this test.
  EXPECT_EQ(D3DERR_INVALIDCALL,
            D3DXAssembleShader(nullptr, 4, nullptr, nullptr, 0, &shader, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL,
            D3DXAssembleShader("vs_2_0", 6, nullptr, nullptr, 0, nullptr, nullptr));
  // The length bounds the text: what lies past it is not read.
  const char text[] = "vs_2_0\nmov r0, c0\nfoo";
  // Taking 3 off the length leaves foo outside. Were it read, the call would fail with an unknown
  // instruction.
  ASSERT_EQ(D3D_OK, D3DXAssembleShader(text, uint32_t(std::strlen(text) - 3), nullptr, nullptr, 0,
                                       &shader, nullptr));
  EXPECT_EQ(20u, shader->GetBufferSize());  // version, mov and its two operands, end
  // The caller owns the buffer it was given and has to release it.
  shader->Release();
}
