// Building one shader program from its source: the preprocessed assembly
// with its declaration lines taken out, the constant table they make, the
// engine's defines, and the errors of a faulty source, each naming its
// file and line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "tests/support/test_support.h"
#include "tools/shaderpack/shader_build.h"

namespace {

// Engine defines come first and the test's own follow in the order given, so a case lists just
// what varies between builds. With an empty list the result is the engine set alone.
std::vector<ShaderDefine> withEngine(std::vector<ShaderDefine> extra) {
  std::vector<ShaderDefine> all = engineShaderDefines();
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// The instruction tokens (between the version and the end token) of
// assembly written out by hand.
std::vector<uint32_t> instructionsOf(const std::string& text) {
  platform::ID3DXBuffer* shader = nullptr;
  platform::ID3DXBuffer* errors = nullptr;
  EXPECT_EQ(platform::D3D_OK, platform::D3DXAssembleShader(text.data(), uint32_t(text.size()),
                                                           nullptr, nullptr, 0, &shader, &errors));
  // A failed assembly is recorded by the EXPECT above but doesn't stop the helper. The token list
  // then stays empty, and the caller's comparison fails as well.
  std::vector<uint32_t> tokens;
  if (shader) {
    const auto* t = static_cast<const uint32_t*>(shader->GetBufferPointer());
    // The buffer size is in bytes, so dividing by 4 gives tokens: a 12-byte buffer holds 3, and
    // the range t + 1 to t + 2 keeps the middle one. The tokens are copied here because Release
    // follows.
    tokens.assign(t + 1, t + shader->GetBufferSize() / 4 - 1);
    shader->Release();
  }
  if (errors) errors->Release();
  return tokens;
}

// Builds by hand the declaration a test expects to be read from a constant line. Fields not set
// here keep the struct's own defaults, so it suits the float constants of these tests, not
// samplers.
platform::ShaderBodyConstant declared(const char* name, platform::D3DXPARAMETER_CLASS cls,
                                      uint16_t reg, uint16_t count, uint16_t rows = 0,
                                      uint16_t elements = 1) {
  platform::ShaderBodyConstant c;
  c.name = name;
  c.parameterClass = cls;
  c.registerIndex = reg;
  c.registerCount = count;
  // A vector has one row whatever was passed. For other classes zero rows means 4, the full
  // matrix, while the bone palette passes 3.
  c.rows = cls == platform::D3DXPC_VECTOR ? 1 : rows ? rows : 4;
  c.columns = 4;
  c.elements = elements;
  return c;
}

// The palette takes 3 rows for each of MAX_BONES = 78 elements, 234 registers from c20 to c253,
// which stays inside the 256 of vs_2_0. POSITION_OUT and the matrix declaration come from
// common.inc, so a test has to write that file too. The vTT0 line stands after instructions on
// purpose: declarations may be spread through the source, and their order there is the order
// expected in the table.
const char kSkinned[] =
    "; The test's skinned program: the position through the world-view-projection\n"
    "; matrix, the texture coordinate from vTT0 plus a fixed offset.\n"
    "vs_2_0\n"
    "#include \"common.inc\"\n"
    "dcl_position v0\n"
    "#if BONES > 0\n"
    "constant mBones matrix_rows float float4 20 234 rows=3 elements=MAX_BONES\n"
    "dcl_blendindices v1\n"
    "mova a0.x, v1.x\n"
    "mov r0, c[a0.x + 20]\n"
    "#endif\n"
    "POSITION_OUT\n"
    "constant vTT0 vector float float4 4 1\n"
    "def c10, 0.5, 0, 0, 1\n"
    "add oT0, c4, c10\n";

}  // namespace

// The comparison goes index by index, so a define that moves fails just as one that is renamed or
// changes its value.
TEST(ShaderBuildTest, TheEngineDefinesAreThoseOfTheManagersLoad) {
  const ShaderDefine expected[] = {
      {"GAME_ENGINE_COMPILATION", ""}, {"VENDOR_NVIDIA", ""},      {"CARD_DEFAULT", ""},
      {"MAX_BONES", "78"},             {"MAX_PARTICLES", "61"},    {"VERTEX_SHADER_SOURCE", ""},
      {"NUM_DOF_TAPS", "7"},           {"GaussianFilterLength", "13"},
      {"GaussianFilterSmallLength", "5"},
  };
  const std::vector<ShaderDefine> defines = engineShaderDefines();
  // A differing count has to end the test here, because the loop below indexes the expected array
  // by the size of the built list.
  ASSERT_EQ(std::size(expected), defines.size());
  for (size_t i = 0; i < defines.size(); ++i) {
    EXPECT_EQ(expected[i].name, defines[i].name) << i;
    EXPECT_EQ(expected[i].value, defines[i].value) << i;
  }
}

// The expected body is put together from hand-written declarations and instructions, then compared
// token by token with the built one. This checks in one go that includes and macros expand, that
// the BONES branch is chosen, and that constant lines leave the code and reach the table.
TEST(ShaderBuildTest, BuildsTheBodyOfEachVariantWithItsDeclarations) {
  TempDir dir;
  dir.writeFile("common.inc",
                "constant mWorldViewProjection matrix_columns float float4 0 4\n"
                "#define POSITION_OUT m4x4 oPos, v0, c0\n");
  dir.writeFile("skin.vsh", kSkinned);
  const std::vector<platform::ShaderBodyConstant> wvp = {
      declared("mWorldViewProjection", platform::D3DXPC_MATRIX_COLUMNS, 0, 4)};
  // The assembly is what remains after preprocessing, with no constant lines. The def of c10 stays
  // in it, since that is an instruction and not a declaration, and c10 doesn't count among the
  // constants.
  struct Case {
    const char* bones;
    std::vector<platform::ShaderBodyConstant> constants;
    const char* assembly;
  } cases[] = {
      {"0",
       {wvp[0], declared("vTT0", platform::D3DXPC_VECTOR, 4, 1)},
       "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\ndef c10, 0.5, 0, 0, 1\nadd oT0, c4, c10\n"},
      {"2",
       {wvp[0], declared("mBones", platform::D3DXPC_MATRIX_ROWS, 20, 234, 3, 78),
        declared("vTT0", platform::D3DXPC_VECTOR, 4, 1)},
       "vs_2_0\ndcl_position v0\ndcl_blendindices v1\nmova a0.x, v1.x\nmov r0, c[a0.x + 20]\n"
       "m4x4 oPos, v0, c0\ndef c10, 0.5, 0, 0, 1\nadd oT0, c4, c10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bones);
    std::vector<uint32_t> body;
    std::string errors;
    ASSERT_TRUE(buildShaderProgram(dir.host(), "skin.vsh", withEngine({{"BONES", c.bones}}), body,
                                   errors))
        << errors;
    EXPECT_EQ("", errors);
    EXPECT_EQ(platform::writeShaderBody(platform::kVertexShader20, c.constants,
                                        instructionsOf(c.assembly)),
              body);
    // The engine reads the declarations back from the body.
    platform::ID3DXConstantTable* table = nullptr;
    // The table reader takes a size in bytes, while the body is counted in 32-bit tokens, hence
    // the factor 4.
    ASSERT_EQ(platform::D3D_OK, platform::D3DXGetShaderConstantTable(
                                    body.data(), uint32_t(body.size() * 4), &table));
    platform::D3DXCONSTANTTABLE_DESC desc;
    ASSERT_EQ(platform::D3D_OK, table->GetDesc(&desc));
    // Two constants are expected for BONES 0 and three for BONES 2, where mBones joins.
    EXPECT_EQ(c.constants.size(), desc.Constants);
    table->Release();
  }
}

// Several cases pin the arithmetic of the limits: a range ends at register + count - 1, so 31 with
// count 2 ends at c32, and 20 with count 240 ends at c259. Others pin which line is blamed: an
// unread constant is reported at its declaration, an undeclared register at the instruction
// reading it.
TEST(ShaderBuildTest, FaultsAreErrorLinesNamingFileAndLine) {
  TempDir dir;
  dir.writeFile("gone.vsh", "vs_2_0\n#include \"gone.inc\"\n");
  dir.writeFile("loop.vsh", "vs_2_0\n#include \"loop_a.inc\"\n");
  dir.writeFile("loop_a.inc", "nop\n#include \"loop_b.inc\"\n");
  dir.writeFile("loop_b.inc", "#include \"loop_a.inc\"\n");
  dir.writeFile("bad.inc", "nop\nfoo r0, r1\n");
  dir.writeFile("badinc.vsh", "vs_2_0\n#include \"bad.inc\"\n");
  // A null source means the file was written above or, for none.vsh, is absent on purpose.
  struct Case {
    const char* file;
    const char* source;  // written to the file when given
    const char* message;
  } cases[] = {
      {"none.vsh", nullptr, "none.vsh(0): error: can't read"},
      {"gone.vsh", nullptr, "gone.vsh(2): error: cannot open #include \"gone.inc\""},
      {"loop.vsh", nullptr, "loop_b.inc(1): error: #include \"loop_a.inc\" includes itself"},
      {"badinc.vsh", nullptr, "bad.inc(2): error: unknown instruction foo"},
      {"stop.vsh", "vs_2_0\n#error stop\n", "stop.vsh(2): error: #error stop"},
      // The line of an assembly error counts the declaration lines taken out.
      {"asm.vsh", "vs_2_0\nconstant vTT0 vector float float4 0 1\nmov oPos, c0\naddd r0, r0, r0\n",
       "asm.vsh(4): error: unknown instruction addd"},
      {"read.vsh", "vs_2_0\nconstant vTT0 vector float float4 0 1\nmov oPos, c0\nmov oT0, c3\n",
       "read.vsh(4): error: c3 is read but no constant declares it"},
      {"sampler.psh", "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n",
       "sampler.psh(4): error: s0 is read but no constant declares it"},
      {"unread.vsh",
       "vs_2_0\nconstant vTT0 vector float float4 0 1\nconstant vTT1 vector float float4 1 1\n"
       "mov oPos, c0\n",
       "unread.vsh(3): error: the constant [vTT1] is declared but never read"},
      {"limit.psh", "ps_2_0\nconstant vTT0 vector float float4 31 2\nmov oC0, c31\n",
       "limit.psh(2): error: the constant [vTT0] takes c31..c32, past the 32 c registers of ps_2_0"},
      {"limit.vsh",
       "vs_2_0\nconstant mBones matrix_rows float float4 20 240 rows=3 elements=80\n"
       "mov oPos, c20\n",
       "limit.vsh(2): error: the constant [mBones] takes c20..c259, past the 256 c registers of "
       "vs_2_0"},
      {"vsampler.vsh", "vs_2_0\nconstant sDiffuseMap object sampler2d sampler 0 1\nmov oPos, c0\n",
       "vsampler.vsh(2): error: the constant [sDiffuseMap] takes s0..s0, past the 0 s registers"},
      {"name.vsh", "vs_2_0\nconstant vFoo vector float float4 0 1\nmov oPos, c0\n",
       "name.vsh(2): error: the constant [vFoo] is not a name the engine binds"},
      {"syntax.vsh", "vs_2_0\nconstant vTT0 vector float float4 0\nmov oPos, c0\n",
       "syntax.vsh(2): error: a constant line is: constant NAME CLASS TYPE SET REGISTER COUNT"},
      {"overlap.vsh",
       "vs_2_0\nconstant mWorld matrix_columns float float4 0 4\n"
       "constant vTT0 vector float float4 2 1\ndcl_position v0\nm4x4 oPos, v0, c0\n",
       "overlap.vsh(3): error: the constant [vTT0] shares c2 with [mWorld]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.source) dir.writeFile(c.file, c.source);
    // Starts with a stray token so that the emptiness check below proves a failed build clears the
    // caller's body, rather than leaving it as it was.
    std::vector<uint32_t> body = {1};
    std::string errors;
    EXPECT_FALSE(buildShaderProgram(dir.host(), c.file, withEngine({}), body, errors));
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
    EXPECT_TRUE(body.empty());
  }
}

// The cache is judged by how many bodies it holds after a build. BONES changes the preprocessed
// text and adds an entry; WAVE doesn't occur in the source, so changing it must reuse the entry.
TEST(ShaderBuildTest, SourcesThatPreprocessAlikeShareOneBuild) {
  TempDir dir;
  dir.writeFile("common.inc",
                "constant mWorldViewProjection matrix_columns float float4 0 4\n"
                "#define POSITION_OUT m4x4 oPos, v0, c0\n");
  dir.writeFile("skin.vsh", kSkinned);
  // Shared by the whole test, so the expected counts build up from case to case (1, 1, 2, 2) and
  // depend on the order of the cases.
  ShaderBuildCache cache;
  struct Case {
    std::vector<ShaderDefine> defines;
    size_t cached;  // bodies in the cache after the build
  } cases[] = {
      {{{"BONES", "0"}, {"WAVE", "0"}}, 1},
      {{{"BONES", "0"}, {"WAVE", "2"}}, 1},  // the source reads no WAVE
      {{{"BONES", "1"}, {"WAVE", "0"}}, 2},
      {{{"BONES", "1"}, {"WAVE", "1"}}, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> cached, plain;
    std::string errors;
    ASSERT_TRUE(buildShaderProgram(dir.host(), "skin.vsh", withEngine(c.defines), cached, errors,
                                   &cache))
        << errors;
    // Built again without a cache as the reference: a reused body must equal a fresh one, or the
    // cache has matched two different programs.
    ASSERT_TRUE(buildShaderProgram(dir.host(), "skin.vsh", withEngine(c.defines), plain, errors));
    EXPECT_EQ(plain, cached);
    EXPECT_EQ(c.cached, cache.bodies.size());
  }
  // A fault is not kept: the same source fails again.
  dir.writeFile("bad.vsh", "vs_2_0\nmov oPos, c0\n");
  // Both passes share the cache but start with a new error string, so the second must produce the
  // message itself.
  for (int i = 0; i < 2; ++i) {
    std::vector<uint32_t> body;
    std::string errors;
    EXPECT_FALSE(buildShaderProgram(dir.host(), "bad.vsh", withEngine({}), body, errors, &cache));
    EXPECT_NE(std::string::npos, errors.find("bad.vsh(2): error: c0 is read")) << errors;
  }
}
