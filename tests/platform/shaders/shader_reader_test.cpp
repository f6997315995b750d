// The shader token reader against token words written from the token
// format: version 0xFFFE0200 / 0xFFFF0200; instruction opcode in bits
// 0-15, control 16-23, length 24-27, predicate 28; parameters with the
// register number in 0-10, type in 28-30 and 11-12, relative bit 13, write
// mask 16-19, result modifier 20-23, swizzle 16-23, source modifier 24-27
// and bit 31 set; comments 0xFFFE with their length in 16-30; end 0x0000FFFF.
#include "platform/shaders/shader_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/shaders/shader_body.h"

using namespace platform;

namespace {

// vs_2_0: dcl_position v0; dcl_texcoord3 v1; def c4, 1, 0.5, 0, -1;
// a comment holding an end token; m4x4 oPos, v0, c0; mova a0.x, v1.x;
// mov oT0.xy, -c5[a0.x]; defb b3, true; if b3; endif; the end.
// clang-format off
const std::vector<uint32_t> kVertexBody = {
    0xFFFE0200u,
    0x0200001Fu, 0x80000000u, 0x900F0000u,                            // dcl_position v0
    0x0200001Fu, 0x80030005u, 0x900F0001u,                            // dcl_texcoord3 v1
    0x05000051u, 0xA00F0004u, 0x3F800000u, 0x3F000000u, 0x00000000u, 0xBF800000u,  // def c4
    0x0002FFFEu, 0x0000FFFFu, 0x12345678u,                            // comment of 2
    0x03000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u,               // m4x4 oPos, v0, c0
    0x0200002Eu, 0xB0010000u, 0x90000001u,                            // mova a0.x, v1.x
    0x03000001u, 0xE0030000u, 0xA1E42005u, 0xB0000000u,               // mov oT0.xy, -c5[a0.x]
    0x0200002Fu, 0xE00F0803u, 0x00000001u,                            // defb b3, true
    0x01000028u, 0xE0000803u,                                         // if b3 (type 14: 110, 01)
    0x0000002Bu,                                                      // endif
    0x0000FFFFu,
};
// clang-format on

// ps_2_0: dcl t0.xy; dcl_cube s2; texldp r1, t0, s2; mul_sat_pp r1.w, r1, c31;
// cmp r0, -r1.x, v1, c0; texkill r0; mov oC0, r0; dcl v1 (a declaration
// may stand after the read); the end.
const std::vector<uint32_t> kPixelBody = {
    0xFFFF0200u, 0x0200001Fu, 0x80000000u, 0xB0030000u,               // dcl t0.xy
    0x0200001Fu, 0x98000000u, 0xA00F0802u,                            // dcl_cube s2
    0x03010042u, 0x800F0001u, 0xB0E40000u, 0xA0E40802u,               // texldp r1, t0, s2
    0x03000005u, 0x80380001u, 0x80E40001u, 0xA0E4001Fu,               // mul_sat_pp r1.w, r1, c31
    0x04000058u, 0x800F0000u, 0x81000001u, 0x90E40001u, 0xA0E40000u,  // cmp r0, -r1.x, v1, c0
    0x01000041u, 0x800F0000u,                                         // texkill r0
    0x02000001u, 0x800F0800u, 0x80E40000u,                            // mov oC0, r0
    0x0200001Fu, 0x80000000u, 0x900F0001u,                            // dcl v1
    0x0000FFFFu,
};

// Hands the vector's own size over as the bound. With the default rules the model checks are on;
// the walk test passes rules of its own to turn them off.
bool read(const std::vector<uint32_t>& body, DecodedShader& program, std::string& error,
          ShaderReadRules rules = {}) {
  return readShader(body.data(), body.size(), rules, program, error);
}

}  // namespace

// The expected values are worked out by hand from the words of kVertexBody, so a change to that
// body moves the offsets, counts and instruction numbers here and the token positions in the
// malformed cases further down.
TEST(ShaderReader, DecodesAVertexBodyFieldByField) {
  DecodedShader p;
  std::string error;
  ASSERT_TRUE(read(kVertexBody, p, error)) << error;
  EXPECT_FALSE(p.version.pixel);
  EXPECT_EQ(2, p.version.major);
  EXPECT_EQ(0, p.version.minor);
  // The count runs from the version to the end token, both included: 34 words. An end-token word
  // stands inside the comment at token 15, so a reader that stopped at the first such word would
  // report 16.
  EXPECT_EQ(kVertexBody.size(), p.tokenCount);
  ASSERT_EQ(1u, p.comments.size());
  // The offset is that of the first word inside the comment, not of the comment token at 13. With
  // its length of 2 the next instruction starts at 14 + 2 = 16, which is the offset m4x4 must
  // report below.
  EXPECT_EQ(14u, p.comments[0].offset);
  EXPECT_EQ(2u, p.comments[0].length);
  // Comments are kept in their own list and take no place among the instructions: two dcl, def,
  // m4x4, mova, mov, defb, if and endif make nine.
  ASSERT_EQ(9u, p.instructions.size());

  // The usage token 0x80030005 carries the usage in its low bits (5, texcoord) and the usage index
  // from bit 16 (3). The register number comes from the parameter after it, so index 3 and v1 are
  // unrelated.
  const ShaderInstruction& texcoord = p.instructions[1];
  EXPECT_EQ(D3DSIO_DCL, texcoord.opcode);
  EXPECT_EQ(5, texcoord.declaration.usage);
  EXPECT_EQ(3, texcoord.declaration.usageIndex);
  EXPECT_EQ(ShaderRegister::Input, texcoord.destination.type);
  EXPECT_EQ(1, texcoord.destination.index);

  const ShaderInstruction& def = p.instructions[2];
  EXPECT_EQ(D3DSIO_DEF, def.opcode);
  EXPECT_EQ(ShaderRegister::Const, def.destination.type);
  EXPECT_EQ(4, def.destination.index);
  // Literals stay raw bits and are not turned into floats: 0x3F800000 is 1 and 0xBF800000 is -1.
  // That way a def of any bit pattern survives the reading.
  EXPECT_EQ(0x3F800000u, def.literal[0]);
  EXPECT_EQ(0xBF800000u, def.literal[3]);

  const ShaderInstruction& m4x4 = p.instructions[3];
  EXPECT_EQ(16u, m4x4.offset);
  EXPECT_EQ(ShaderRegister::RastOut, m4x4.destination.type);
  EXPECT_EQ(0xF, m4x4.destination.writeMask);
  ASSERT_EQ(2, m4x4.sourceCount);
  EXPECT_EQ(ShaderRegister::Const, m4x4.sources[1].type);

  const ShaderInstruction& mova = p.instructions[4];
  EXPECT_EQ(ShaderRegister::Address, mova.destination.type);
  EXPECT_EQ(0x1, mova.destination.writeMask);
  // The source 0x90000001 has a swizzle byte of 0, which selects x four times. The last selector
  // is checked because it tells this from the plain .xyzw, where it would be 3.
  EXPECT_EQ(0, mova.sources[0].swizzle[3]);

  const ShaderInstruction& mov = p.instructions[5];
  EXPECT_EQ(ShaderRegister::TexCrdOut, mov.destination.type);
  EXPECT_EQ(0x3, mov.destination.writeMask);
  // Token 25 is 0xA1E42005: register number 5 in the low bits, 0x2000 the relative bit, 1 in bits
  // 24-27 the negation. The relative bit makes the next word, 0xB0000000, part of this same
  // source.
  const ShaderSource& c5 = mov.sources[0];
  EXPECT_EQ(5, c5.index);
  EXPECT_EQ(ShaderSourceModifier::Negate, c5.modifier);
  ASSERT_TRUE(c5.relative.present);
  EXPECT_EQ(ShaderRegister::Address, c5.relative.type);
  EXPECT_EQ(0, c5.relative.component);

  // The same boolean register is a destination in defb and a source in if, so both places are
  // checked for the type split over bits 28-30 and 11-12.
  EXPECT_EQ(ShaderRegister::ConstBool, p.instructions[6].destination.type);
  EXPECT_EQ(1u, p.instructions[6].literal[0]);
  EXPECT_EQ(ShaderRegister::ConstBool, p.instructions[7].sources[0].type);
  EXPECT_EQ(3, p.instructions[7].sources[0].index);
  // m4x4 4, mova 1, mov 1, if 3, endif 1; dcl and def take none.
  EXPECT_EQ(10u, p.arithmeticSlots);
}

// The pixel body covers what the vertex body cannot: samplers, a texld control, result modifiers,
// and register type 3 standing for a texture coordinate instead of an address register.
TEST(ShaderReader, DecodesAPixelBodyFieldByField) {
  DecodedShader p;
  std::string error;
  ASSERT_TRUE(read(kPixelBody, p, error)) << error;
  EXPECT_TRUE(p.version.pixel);
  ASSERT_EQ(8u, p.instructions.size());
  EXPECT_EQ(ShaderRegister::Address, p.instructions[0].destination.type);  // t0
  EXPECT_EQ(0x3, p.instructions[0].destination.writeMask);
  // The sampler type sits in bits 27-30 of the dcl token: 0x98000000 shifted down by 27 and masked
  // to four bits is 3, the cube. The malformed case with 0xA8000000 gives 5 in the same way, which
  // names no type.
  EXPECT_EQ(ShaderSamplerType::Cube, p.instructions[1].declaration.samplerType);
  EXPECT_EQ(ShaderRegister::Sampler, p.instructions[1].destination.type);
  EXPECT_EQ(2, p.instructions[1].destination.index);
  // The control field is bits 16-23 of the instruction token, so 0x03010042 is opcode 0x42 with
  // control 1, the projected form of texld.
  EXPECT_EQ(kShaderTexldProject, p.instructions[2].control);
  EXPECT_EQ(ShaderRegister::Sampler, p.instructions[2].sources[1].type);
  const ShaderDestination& mul = p.instructions[3].destination;
  // Token 12 is 0x80380001. Its bits 20-23 hold 3, which is saturate (1) with partial precision
  // (2); centroid would be 4. Its bits 16-19 hold 8, the w component alone.
  EXPECT_TRUE(mul.saturate);
  EXPECT_TRUE(mul.partialPrecision);
  EXPECT_FALSE(mul.centroid);
  EXPECT_EQ(0x8, mul.writeMask);
  EXPECT_EQ(31, p.instructions[3].sources[1].index);
  const ShaderSource& negated = p.instructions[4].sources[0];
  EXPECT_EQ(ShaderSourceModifier::Negate, negated.modifier);
  // A single-component source such as -r1.x is stored as that component repeated, so every
  // selector must be x and not just the first.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(0, negated.swizzle[c]);
  EXPECT_EQ(D3DSIO_TEXKILL, p.instructions[5].opcode);
  EXPECT_EQ(ShaderRegister::ColorOut, p.instructions[6].destination.type);
  // The two counts are separate limits in ps_2_0. The texldp and the texkill fall under texture,
  // the mul, cmp and mov under arithmetic, and the three dcl under neither.
  EXPECT_EQ(2u, p.textureSlots);
  EXPECT_EQ(3u, p.arithmeticSlots);
}

// Each case makes one change to a body that otherwise reads well, so the refusal can only come
// from that change. The reason is matched as a part of the message, which leaves the rest of the
// wording free.
TEST(ShaderReader, RefusesEveryMalformedBodyWithItsReason) {
  struct Case {
    const char* what;
    bool pixel;
    size_t at;  // token replaced (0 with no change)
    uint32_t value;
    size_t keep;  // tokens kept (0: all)
    const char* reason;
  };
  // Positions count words from the version at 0. In the pixel body the mul is 11-14, so 12 is its
  // destination and 13 its first source; in the vertex body 19 is the matrix of m4x4 and 24 the
  // destination of mov. The relative c31 at 14 is refused for its length: its set bit asks for an
  // address word, and the mul's length of 3 has no room for one.
  const Case cases[] = {
      {"bad version", false, 0, 0x12340200u, 0, "bad version token"},
      {"unknown model", true, 0, 0xFFFF0700u, 0, "unknown shader version"},
      {"model 1", false, 0, 0xFFFE0101u, 0, "shader model 1"},
      {"model 3", true, 0, 0xFFFF0300u, 0, "shader model 3"},
      {"model 2_x", false, 0, 0xFFFE0201u, 0, "only vs_2_0"},
      {"length past the end", true, 22, 0x0F000001u, 0, "of 15 tokens runs past the 29"},
      {"comment past the end", false, 13, 0x0040FFFEu, 0, "of 64 tokens runs past the 34"},
      {"missing end token", true, 0, 0, 25, "no end token"},
      {"unknown opcode", true, 11, 0x03000031u, 0, "unknown opcode 49"},
      {"opcode of another model", true, 11, 0x0300002Eu, 0, "mova is not an instruction of ps_2_0"},
      {"model 1 opcode", true, 11, 0x03000043u, 0, "texbem is not an instruction"},
      {"vertex flow control in a pixel shader", true, 11, 0x01000028u, 0, "if is not"},
      {"operands short of the length", true, 11, 0x04000005u, 0, "do not fill its length"},
      {"temp past r11", true, 12, 0x800F000Cu, 0, "r12 is past ps_2_0's r0..r11"},
      {"constant past c31", true, 14, 0xA0E40020u, 0, "c32 is past"},
      {"input past v1", true, 18, 0x90E40002u, 0, "v2 is past"},
      {"texture past t7", true, 3, 0xB0030008u, 0, "t8 is past"},
      {"sampler past s15", true, 6, 0xA00F0810u, 0, "s16 is past"},
      {"colour past oC3", true, 23, 0x800F0804u, 0, "oC4 is past"},
      {"vertex constant past c255", false, 8, 0xA00F0100u, 0, "c256 is past vs_2_0's c0..c255"},
      {"vertex input past v15", false, 3, 0x900F0010u, 0, "v16 is past"},
      {"texcoord output past oT7", false, 24, 0xE0030008u, 0, "oT8 is past"},
      {"colour output past oD1", false, 24, 0xD00F0002u, 0, "oD2 is past"},
      {"boolean past b15", false, 28, 0xE00F0810u, 0, "b16 is past"},
      {"register type of another model", true, 12, 0xC00F0000u, 0, "register type 4 is not part"},
      {"unknown usage", false, 5, 0x8003000Eu, 0, "unknown usage 14"},
      {"unknown sampler type", true, 5, 0xA8000000u, 0, "unknown sampler type 5"},
      {"dcl of an output", false, 3, 0xC00F0000u, 0, "dcl cannot write oPos"},
      {"write to a constant", true, 12, 0xA00F0001u, 0, "mul cannot write c1"},
      {"read of an output", false, 18, 0xC0E40000u, 0, "m4x4 cannot read oPos"},
      {"bias modifier", true, 13, 0x82E40001u, 0, "source modifier 2"},
      {"abs modifier of model 3", true, 13, 0x8BE40001u, 0, "source modifier 11"},
      {"result shift", true, 12, 0x813F0001u, 0, "result shift"},
      {"saturate in a vertex shader", false, 24, 0xE0130000u, 0, "result modifiers are not part"},
      {"saturate of an output", true, 23, 0x801F0800u, 0, "_sat on output register oC0"},
      {"relative addressing in a pixel shader", true, 14, 0xA0E4201Fu, 0, "do not fill"},
      {"relative address through a temp", false, 26, 0x80000000u, 0, "relative address through r0"},
      {"negated matrix", false, 19, 0xA1E40000u, 0, "cannot be negated"},
      {"predicated", true, 11, 0x13000005u, 0, "predication"},
      {"unknown texld control", true, 7, 0x03030042u, 0, "unknown texld control 3"},
      {"parameter in place of an instruction", true, 11, 0x80000005u, 0, "parameter token"},
      {"empty write mask", true, 12, 0x80000001u, 0, "empty write mask"},
      {"a swizzled matrix", false, 19, 0xA0000000u, 0, "cannot be negated or swizzled"},
      {"a swizzle of ps_2_x", true, 13, 0x80480001u, 0, "the swizzle of r1 is not part of ps_2_0"},
      {"a swizzled sampler", true, 10, 0xA0480802u, 0, "the swizzle of s2 is not part"},
      {"saturate of a texture load", true, 8, 0x801F0001u, 0, "_sat is not taken by texld"},
      {"saturate of a sampler declaration", true, 6, 0xA01F0802u, 0, "dcl takes no _sat"},
      {"saturate of an input declaration", true, 3, 0xB0130000u, 0, "dcl takes no _sat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that no change carries over to the next.
    std::vector<uint32_t> body = c.pixel ? kPixelBody : kVertexBody;
    // Keeping 25 words ends the pixel body right after mov oC0, r0. Every instruction left is
    // whole, so the missing end token is the only thing to report.
    if (c.keep) body.resize(c.keep);
    // Position and value both 0 mean no replacement. A case for the version token can still use
    // position 0, because its value is not 0.
    if (c.at || c.value) body[c.at] = c.value;
    DecodedShader p;
    std::string error;
    EXPECT_FALSE(read(body, p, error));
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    // Callers can put the reason into a line of their own, so it must not hold a line break.
    EXPECT_EQ(std::string::npos, error.find('\n'));
    // A refusal must not leave the instructions decoded before it, which a caller could take for a
    // shorter program.
    EXPECT_TRUE(p.instructions.empty());
  }
}

// Each body repeats one instruction, first as often as the model allows and then once more, so
// both sides of the limit are checked.
TEST(ShaderReader, RefusesBodiesPastTheModelsInstructionSlots) {
  struct Case {
    bool pixel;
    uint32_t instruction;  // an instruction token with its operands below
    std::vector<uint32_t> operands;
    int fit;  // how many fit
  };
  // The fits follow from the cost of one instruction. In 256 vertex slots: 256 / 4 = 64 m4x4 and
  // 256 / 8 = 32 sincos. In 64 arithmetic pixel slots 21 m3x3 take 63 and a 22nd would need 66.
  // The 32 texld meet the separate texture limit.
  const Case cases[] = {
      {false, 0x02000001u, {0x800F0000u, 0xA0E40000u}, 256},              // mov: 1 slot of 256
      {false, 0x03000014u, {0x800F0000u, 0xA0E40000u, 0xA0E40000u}, 64},  // m4x4: 4
      {false, 0x04000025u, {0x80030000u, 0x80000000u, 0xA0E40000u, 0xA0E40001u}, 32},  // sincos: 8
      {true, 0x02000001u, {0x800F0000u, 0x80E40000u}, 64},               // mov: 64 arithmetic
      {true, 0x03000017u, {0x80070000u, 0x80E40000u, 0xA0E40000u}, 21},  // m3x3: 3
      {true, 0x03000042u, {0x800F0000u, 0x80E40000u, 0xA0E40800u}, 32},  // texld: 32 texture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    for (int count : {c.fit, c.fit + 1}) {
      std::vector<uint32_t> body = {c.pixel ? 0xFFFF0200u : 0xFFFE0200u};
      // The texld case reads s0, and a sampler read without a dcl is refused for that reason
      // instead. The dcl takes no slot, so adding it to the other pixel cases leaves their counts
      // as they are.
      if (c.pixel) body.insert(body.end(), {0x0200001Fu, 0x90000000u, 0xA00F0800u});  // dcl_2d s0
      for (int i = 0; i < count; ++i) {
        body.push_back(c.instruction);
        body.insert(body.end(), c.operands.begin(), c.operands.end());
      }
      body.push_back(0x0000FFFFu);
      DecodedShader p;
      std::string error;
      EXPECT_EQ(count == c.fit, read(body, p, error)) << count << " " << error;
      // The reason is checked too, since a body refused for something else would also pass the
      // test above it.
      if (count > c.fit) {
        EXPECT_NE(std::string::npos, error.find("instruction slots")) << error;
      }
    }
  }
}

// Bodies are put together from whole instructions, so their tokens are well formed and only the
// order of the flow instructions decides between acceptance and refusal.
TEST(ShaderReader, HoldsVertexFlowControlToItsNestingAndLabels) {
  // The length in bits 24-27 counts the operand words that follow: 2 for loop, 1 for rep, if,
  // label and call. The closing instructions and ret have a length of 0 and are one word each.
  const uint32_t kLoop[] = {0x0200001Bu, 0xF0E40800u, 0xF0E40000u};  // loop aL, i0
  const uint32_t kRep[] = {0x01000026u, 0xF0E40000u};                // rep i0
  const uint32_t kIf[] = {0x01000028u, 0xE0E40800u};                 // if b0
  const uint32_t kEndif = 0x0000002Bu, kEndrep = 0x00000027u, kEndloop = 0x0000001Du;
  const uint32_t kRet = 0x0000001Cu;
  // Labels are register type 18, split over the parameter: 2 in bits 28-30 and 2 in bits 11-12,
  // that is 2 + 2 * 8. The label number is in the low bits, so l3 ends in 3.
  const uint32_t kLabel0[] = {0x0100001Eu, 0xA0E41000u};  // label l0
  const uint32_t kCall0[] = {0x01000019u, 0xA0E41000u};   // call l0
  const uint32_t kCall3[] = {0x01000019u, 0xA0E41003u};   // call l3
  struct Case {
    const char* what;
    // One entry for each instruction, its words in order; the version and the end token are added
    // around them in the loop below.
    std::vector<std::vector<uint32_t>> parts;
    const char* reason;  // null: accepted
  };
  // Both kinds of loop share one nesting limit but close only with their own end. A label has to
  // come after a ret, while a call may stand before its label, so whether l3 exists can only be
  // known once the whole body has been read.
  const Case cases[] = {
      {"loop then rep", {{kLoop, kLoop + 3}, {kEndloop}, {kRep, kRep + 2}, {kEndrep}}, nullptr},
      {"rep in a loop", {{kLoop, kLoop + 3}, {kRep, kRep + 2}, {kEndrep}, {kEndloop}}, nullptr},
      // clang-format off
      {"five deep", {{kRep, kRep + 2}, {kRep, kRep + 2}, {kRep, kRep + 2}, {kRep, kRep + 2},
                     {kRep, kRep + 2}, {kEndrep}, {kEndrep}, {kEndrep}, {kEndrep}, {kEndrep}},
       "nest more than four deep"},
      // clang-format on
      {"endif alone", {{kEndif}}, "endif without its if"},
      {"endloop for a rep", {{kRep, kRep + 2}, {kEndloop}}, "endloop without its loop"},
      {"an if left open", {{kIf, kIf + 2}}, "if without its end"},
      {"a label after code",
       {{kIf, kIf + 2}, {kEndif}, {kLabel0, kLabel0 + 2}},
       "must follow the ret"},
      {"a call and its label",
       {{kCall0, kCall0 + 2}, {kRet}, {kLabel0, kLabel0 + 2}, {kRet}},
       nullptr},
      {"a call of no label", {{kCall3, kCall3 + 2}, {kRet}}, "call of l3 with no label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> body = {0xFFFE0200u};
    for (const auto& part : c.parts) body.insert(body.end(), part.begin(), part.end());
    body.push_back(0x0000FFFFu);
    DecodedShader p;
    std::string error;
    EXPECT_EQ(c.reason == nullptr, read(body, p, error)) << error;
    if (c.reason) {
      EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
  }
  // Sixteen flow instructions, and not seventeen.
  for (int ifs : {16, 17}) {
    std::vector<uint32_t> body = {0xFFFE0200u};
    // A pair of if and endif costs 3 + 1 slots, so 17 pairs take 68 of the 256. The refusal
    // therefore comes from the count of flow instructions and not from the slots. The pairs follow
    // each other, so nesting plays no part either.
    for (int i = 0; i < ifs; ++i) body.insert(body.end(), {kIf[0], kIf[1], kEndif});
    body.push_back(0x0000FFFFu);
    DecodedShader p;
    std::string error;
    EXPECT_EQ(ifs == 16, read(body, p, error)) << error;
  }
}

// What the devices would refuse, refused by the reader in one line, so that
// every user of a body agrees; and the forms of vs_2_0 it takes that look
// like them.
TEST(ShaderReader, RefusesWhatADeviceWouldInOneLineOfItsOwn) {
  using namespace shader_body;
  struct Case {
    const char* what;
    std::vector<uint32_t> body;
    // Token numbers count from the version at 0. A read without a dcl is reported at the
    // instruction that reads: after the version and one dcl of three words that is token 4. A
    // recursive call is reported at the end token, since the calls are only all known there: 9 for
    // the subroutine calling itself, 15 for the pair.
    const char* error;  // the whole line; empty: accepted
    // Four covers oC0 to oC3, so cases that leave it out are not refused over render targets. The
    // limit is on the register number and not on how many are written: oC3 alone is too much for a
    // device of two.
    uint8_t renderTargets = 4;
  };
  const uint32_t one = bits(1.0f);
  // clang-format off
  const Case cases[] = {
      {"a second else",
       Body(kVs20).op(If, {src(B, 0)}).op(Else, {}).op(Else, {}).op(EndIf, {}).end(),
       "vs_2_0 token 4: a second else in one if"},
      {"if, else, endif, if, endif",
       Body(kVs20).op(If, {src(B, 0)}).op(Else, {}).op(EndIf, {}).op(If, {src(B, 1)})
           .op(EndIf, {}).end(), ""},
      {"a subroutine calling itself",
       Body(kVs20).op(Call, {src(L, 0)}).op(Ret, {}).op(Label, {src(L, 0)}).op(Call, {src(L, 0)})
           .op(Ret, {}).end(),
       "vs_2_0 token 9: recursive call of l0"},
      {"two subroutines calling each other",
       Body(kVs20).op(Call, {src(L, 2)}).op(Ret, {}).op(Label, {src(L, 2)}).op(Call, {src(L, 7)})
           .op(Ret, {}).op(Label, {src(L, 7)}).op(CallNz, {src(L, 2), src(B, 0)}).op(Ret, {}).end(),
       "vs_2_0 token 15: recursive call of l2"},
      {"a subroutine calling another",
       Body(kVs20).op(Call, {src(L, 2)}).op(Ret, {}).op(Label, {src(L, 2)}).op(Call, {src(L, 7)})
           .op(Ret, {}).op(Label, {src(L, 7)}).op(Ret, {}).end(), ""},
      {"a vertex input without a dcl",
       Body(kVs20).dclInput(0, 0).op(Mov, {dst(RastOut, 0), src(V, 3)}).end(),
       "vs_2_0 token 4: v3 read without a dcl"},
      {"the first of two undeclared reads",
       Body(kVs20).op(Mov, {dst(R, 0), src(V, 5)}).op(Mov, {dst(RastOut, 0), src(V, 2)}).end(),
       "vs_2_0 token 1: v5 read without a dcl"},
      {"a colour input without a dcl",
       Body(kPs20).op(Mov, {dst(ColorOut, 0), src(V, 1)}).end(),
       "ps_2_0 token 1: v1 read without a dcl"},
      {"a texture coordinate killed without a dcl",
       Body(kPs20).op(TexKill, {dst(T, 2)}).op(Mov, {dst(ColorOut, 0), src(C, 0)}).end(),
       "ps_2_0 token 1: t2 read without a dcl"},
      {"a sampler without a dcl",
       Body(kPs20).dclPixelInput(T, 0).op(Tex, {dst(R, 0), src(T, 0), src(S, 4)})
           .op(Mov, {dst(ColorOut, 0), src(R, 0)}).end(),
       "ps_2_0 token 4: s4 read without a dcl"},
      {"a declaration after the read",
       Body(kPs20).op(Mov, {dst(ColorOut, 0), src(V, 0)}).dclPixelInput(V, 0).end(), ""},
      {"an input dcl token with a reserved bit",
       Body(kVs20).op(Dcl, {0x80000100u, dst(V, 0)}).end(),
       "vs_2_0 token 1: reserved bits set in the dcl token 0x80000100 of v0"},
      {"a sampler dcl token with a usage",
       Body(kPs20).op(Dcl, {0x90000005u, dst(S, 0)}).end(),
       "ps_2_0 token 1: reserved bits set in the dcl token 0x90000005 of s0"},
      {"a texture coordinate dcl token with a usage",
       Body(kPs20).op(Dcl, {0x80000005u, dst(T, 0)}).end(),
       "ps_2_0 token 1: reserved bits set in the dcl token 0x80000005 of t0"},
      {"a sampler dcl with a modifier",
       Body(kPs20).op(Dcl, {0x90000000u, dst(S, 0, "xyzw", kPartial)}).end(),
       "ps_2_0 token 1: a sampler's dcl takes no modifiers"},
      {"a source token with bit 14",
       Body(kVs20).op(Mov, {dst(R, 0), src(C, 0) | 0x4000u}).end(),
       "vs_2_0 token 1: reserved bits set in the source token 0xA0E44000"},
      {"a destination token with bit 15",
       Body(kVs20).op(Mov, {dst(R, 0) | 0x8000u, src(C, 0)}).end(),
       "vs_2_0 token 1: reserved bits set in the destination token 0x800F8000"},
      {"an address token with a modifier",
       Body(kVs20).op(Mova, {dst(A, 0, "x"), src(C, 0, "x")})
           .op(Mov, {dst(R, 0), src(C, 0) | 0x2000u, 0xB1000000u}).end(),
       "vs_2_0 token 4: reserved bits set in the relative address token 0xB1000000"},
      {"an address token with its whole swizzle",
       Body(kVs20).op(Mova, {dst(A, 0, "x"), src(C, 0, "x")})
           .op(Mov, {dst(R, 0), src(C, 0) | 0x2000u, 0xB0E40000u}).end(), ""},
      {"a def with a write mask",
       Body(kVs20).op(Def, {dst(C, 4, "xy"), one, one, one, one}).end(),
       "vs_2_0 token 1: def of c4 with a write mask or a modifier"},
      {"a defb of 2",
       Body(kVs20).op(Defb, {dst(B, 3), 2u}).end(),
       "vs_2_0 token 1: defb of b3 with 2, neither true (1) nor false (0)"},
      {"if !b0 and callnz !b1",
       Body(kVs20).op(If, {src(B, 0, "xyzw", Not)}).op(EndIf, {})
           .op(CallNz, {src(L, 0), src(B, 1, "xyzw", Not)}).op(Ret, {}).op(Label, {src(L, 0)})
           .op(Ret, {}).end(), ""},
      {"the NOT of a float",
       Body(kVs20).op(Mov, {dst(R, 0), src(C, 1, "xyzw", Not)}).end(),
       "vs_2_0 token 1: source modifier 13 on c1 is not part of vs_2_0"},
      {"the NOT of a loop count",
       Body(kVs20).op(Rep, {src(I, 2, "xyzw", Not)}).op(EndRep, {}).end(),
       "vs_2_0 token 1: source modifier 13 on i2 is not part of vs_2_0"},
      {"a second render target on a device of one",
       Body(kPs20).op(Mov, {dst(ColorOut, 0), src(C, 0)}).op(Mov, {dst(ColorOut, 1), src(C, 0)})
           .end(),
       "ps_2_0 token 4: the body writes oC1, and the device draws into one render target", 1},
      {"four render targets on a device of two",
       Body(kPs20).op(Mov, {dst(ColorOut, 3), src(C, 0)}).end(),
       "ps_2_0 token 1: the body writes oC3, and the device draws into 2 render targets", 2},
      {"four render targets on a device of four",
       Body(kPs20).op(Mov, {dst(ColorOut, 3), src(C, 0)}).end(), ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShaderReadRules rules;
    rules.renderTargets = c.renderTargets;
    DecodedShader p;
    std::string error;
    const bool accepted = read(c.body, p, error, rules);
    // The whole line is compared, unlike in the tests above, so the token number and the wording
    // are both fixed. For an accepted body the same check demands that the error stays empty.
    EXPECT_EQ(std::string(c.error), error);
    EXPECT_EQ(*c.error == '\0', accepted);
  }
}

TEST(ShaderReader, DecodesTheWholeSwizzleOfARelativeAddress) {
  using namespace shader_body;
  // The component is the first selector, the low two bits of the swizzle byte: 0x55 gives 1 and
  // 0xFF gives 3. 0xE4 and 0xF4 both give 0 and differ only in their third selector, so the
  // component alone would lose the difference. The last address is aL instead of a0.
  for (const auto& [address, component] :
       {std::pair<uint32_t, uint8_t>{0xB0E40000u, 0}, {0xB0F40000u, 0}, {0xB0550000u, 1},
        {0xB0FF0000u, 3}, {0xF0E40800u, 0}}) {
    SCOPED_TRACE(address);
    // The mov stands inside a loop so that the aL address has a loop to count for it, and the mova
    // gives a0 a value for the others. Setting 0x2000 on c2 makes the address the word that
    // belongs to it.
    const std::vector<uint32_t> body =
        Body(kVs20).op(Mova, {dst(A, 0, "x"), src(C, 0, "x")})
            .op(Loop, {src(AL, 0), src(I, 0)})
            .op(Mov, {dst(R, 0), src(C, 2) | 0x2000u, address})
            .op(EndLoop, {})
            .end();
    DecodedShader p;
    std::string error;
    ASSERT_TRUE(read(body, p, error)) << error;
    // The mov is the third instruction, after mova and loop.
    const ShaderRelative& r = p.instructions[2].sources[0].relative;
    EXPECT_TRUE(r.present);
    // The cast drops the type bits above the swizzle: 0xB0550000 shifted down by 16 is 0xB055, of
    // which 0x55 stays.
    EXPECT_EQ(uint8_t(address >> 16), r.swizzle);
    EXPECT_EQ(component, r.component);
  }
}

TEST(ShaderReader, AWalkWithoutModelChecksStepsOverLiteralsCommentsAndOtherModels) {
  // The first flag turns the model checks off; the mutation test below uses this same combination
  // as its second pass.
  const ShaderReadRules walk{false, true, true};
  struct Case {
    const char* what;
    std::vector<uint32_t> body;
    size_t tokens;
  };
  // In the first two bodies a word equal to the end token is data, so the length in the token
  // before it must be followed: the def covers 5 words and the comment 1. The unknown opcode is
  // passed by its length of 2. In the model 1 body the mov's length field is 0 though two operands
  // follow, so that field cannot be used there.
  const Case cases[] = {
      {"a def literal that looks like the end",
       {0xFFFE0200u, 0x05000051u, 0xA00F0000u, 0x0000FFFFu, 0x0000FFFFu, 0, 0, 0x0000FFFFu},
       8},
      {"a comment holding the end", {0xFFFF0200u, 0x0001FFFEu, 0x0000FFFFu, 0x0000FFFFu}, 4},
      {"model 3 with an unknown opcode", {0xFFFF0300u, 0x02000077u, 1, 2, 0x0000FFFFu}, 5},
      {"model 1 without lengths",
       {0xFFFE0101u, 0x00000001u, 0x800F0000u, 0x90E40000u, 0x0000FFFFu},
       5},
      {"vs_2_x", {0xFFFE0201u, 0x0000FFFFu}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedShader p;
    std::string error;
    ASSERT_TRUE(read(c.body, p, error, walk)) << error;
    // A count that is too small would show that a literal or a comment was taken for the end.
    EXPECT_EQ(c.tokens, p.tokenCount);
    // The same body cut before its end is refused.
    std::vector<uint32_t> cut(c.body.begin(), c.body.end() - 1);
    // In the def and comment bodies an end-token word is still there after the cut, but only as
    // data, and it must not count as the end.
    EXPECT_FALSE(read(cut, p, error, walk));
  }
}

TEST(ShaderReader, NamesOpcodesAndRegisters) {
  EXPECT_STREQ("mov", shaderOpcodeName(D3DSIO_MOV));
  EXPECT_STREQ("texld", shaderOpcodeName(D3DSIO_TEX));
  EXPECT_STREQ("dp2add", shaderOpcodeName(D3DSIO_DP2ADD));
  // An opcode without a name gives null, so a caller has to check before printing it. The end
  // token has none either, being no instruction.
  EXPECT_EQ(nullptr, shaderOpcodeName(49));
  EXPECT_EQ(nullptr, shaderOpcodeName(D3DSIO_END));
  EXPECT_EQ("oPos", shaderRegisterName(false, ShaderRegister::RastOut, 0));
  // Type 3 is named by the kind of shader: t3 in a pixel shader, a0 in a vertex shader. This is
  // why the name needs the pixel flag and the type alone is not enough.
  EXPECT_EQ("t3", shaderRegisterName(true, ShaderRegister::Address, 3));
  EXPECT_EQ("a0", shaderRegisterName(false, ShaderRegister::Address, 0));
  EXPECT_EQ("oDepth", shaderRegisterName(true, ShaderRegister::DepthOut, 0));
  // The type is split into its low three bits at 28-30 and the rest at 11-12. ConstBool is 14 = 6
  // + 8, so 6 goes on top and 1 becomes 0x800; with bit 31 set and register 3 that is 0xE0000803.
  // A label, 18 = 2 + 16, gets 0x1000.
  EXPECT_EQ(0xE0000803u, shaderRegisterBits(ShaderRegister::ConstBool, 3));
  EXPECT_EQ(0xA0000800u, shaderRegisterBits(ShaderRegister::Sampler, 0));
  EXPECT_EQ(0xA0001002u, shaderRegisterBits(ShaderRegister::Label, 2));
  // The way back joins the same two fields: 7 on top and 1 from 0x800 make 7 + 8 = 15.
  EXPECT_EQ(ShaderRegister::Loop, shaderRegisterType(0xF0000800u));
}

// Mutated and truncated bodies, each in a block of its exact size so that a
// read past it is caught; every result stays inside the body.
TEST(ShaderReader, MutatedBodiesAreReadWithinTheirTokens) {
  // A fixed seed makes each run produce the same bodies, so a failing round can be repeated. The
  // remainder is taken directly because the standard fixes the output of mt19937 but not that of
  // its distributions.
  std::mt19937 random(20261225u);
  // The bound must not be 0. The edits keep to this because they run on a whole seed, before the
  // body is cut.
  auto next = [&random](uint32_t bound) { return uint32_t(random() % bound); };
  const std::vector<uint32_t>* seeds[] = {&kVertexBody, &kPixelBody};
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint32_t> body = *seeds[round % 2];
    // One to three edits, which may hit the same word. More would leave few bodies that the reader
    // still accepts.
    for (int edits = 1 + int(next(3)); edits > 0; --edits) {
      uint32_t& word = body[next(uint32_t(body.size()))];
      switch (next(4)) {
        case 0:
          word ^= 1u << next(32);
          break;
        case 1:
          // Keeps all but bits 24-27, so the opcode stays known while its length is wrong: the
          // kind of damage that sends a reader past its operands.
          word = (word & 0xF0FFFFFFu) | (next(16) << 24);
          break;  // a length field
        case 2:
          word = random();
          break;
        default:
          // Either an early end token or a comment token with the largest length, 0x7FFF = 32767
          // words, far more than either seed holds.
          word = next(2) ? 0x0000FFFFu : 0x7FFFFFFEu;
          break;
      }
    }
    // About one body in six is cut to between no words and one less than it had, so even the
    // version token can be gone.
    if (next(6) == 0) body.resize(next(uint32_t(body.size())));
    std::unique_ptr<uint32_t[]> exact(new uint32_t[body.size() + (body.empty() ? 1 : 0)]);
    std::copy(body.begin(), body.end(), exact.get());
    // Each body is read twice, with and without the model checks. The second pass goes further
    // into damaged bodies, since fewer of them are refused early.
    for (bool check : {true, false}) {
      DecodedShader p;
      std::string error;
      const ShaderReadRules rules{check, !check, !check};
      if (readShader(exact.get(), body.size(), rules, p, error)) {
        ++accepted;
        // The count may be less than the size, because an edit can put an end token before the
        // real one; it may never be more.
        ASSERT_LE(p.tokenCount, body.size());
        for (const ShaderInstruction& in : p.instructions) ASSERT_LT(in.offset, p.tokenCount);
      } else {
        // The disassembler's callers and the devices show this reason, so a refusal without one
        // would leave nothing to go by.
        ASSERT_FALSE(error.empty());
      }
    }
  }
  // Of 40000 reads at least this many must succeed, or the checks on accepted bodies would hardly
  // run and the test would pass without showing much.
  EXPECT_GT(accepted, 2000);
}
