// The shader-package tool: its source language, the package bytes, the
// command line, and the sample's package loading in the shader manager.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/resource_container.h"
#include "render/element_pass_variants.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/video_system.h"
#include "tests/render/shader_package_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tools/respack/respack.h"
#include "tools/shaderpack/shaderpack.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros return from the function without a value, which a
// function returning a string doesn't allow. After a failed write the bytes so far are still
// returned, and the caller's comparison shows them.
std::string package(const std::vector<ShaderPackItem>& items) {
  MemoryStream out;
  EXPECT_GE(writeShaderPackage(items, out), 0);
  return bytesOf(out);
}

// The second argument is empty, which keeps the body small: the container tests need just its
// bytes and its length.
std::string bodyText(uint32_t version) {
  std::vector<uint8_t> body = platform::writeShaderBodyBytes(version, {});
  return std::string(body.begin(), body.end());
}

// Spells out the little-endian order by hand, so that the expected bytes don't depend on the
// writer under test. The shift binds tighter than the mask: 0x01020304 gives the bytes 04 03 02
// 01.
std::string le32(uint32_t v) {
  return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}

// Builds a manifest's programs from the sources written into `dir`.
std::vector<ShaderPackItem> build(TempDir& dir, const std::string& manifestText,
                                  std::string* errors = nullptr) {
  ShaderPackManifest manifest;
  std::ostringstream err;
  std::vector<ShaderPackItem> items;
  // Building runs only when the manifest parsed. After a parse error the items stay empty and the
  // stream holds the parser's message alone.
  const bool ok = parseShaderPackManifest(manifestText, manifest, err) &&
                  buildShaderPackItems(dir.hostPath(""), manifest, items, err);
  if (errors) *errors = err.str();
  // Passing an error string tells the helper that a failure may be expected, so the caller has to
  // check it. Without one, a failure is recorded here along with its text.
  EXPECT_TRUE(ok || errors) << err.str();
  return items;
}

}  // namespace

TEST(ShaderPackTest, PackageIsAContainerOfBodiesInNameOrder) {
  const std::string vs = bodyText(platform::kVertexShader20);
  const std::string ps = bodyText(platform::kPixelShader20);
  // Each body opens with its version token and closes with the end token.
  EXPECT_EQ(std::string("\x00\x02\xFE\xFF", 4), vs.substr(0, 4));
  // The tokens are little-endian in the file: 0xFFFE0200 for vs_2_0, 0xFFFF0200 for ps_2_0 and
  // 0x0000FFFF for the end. The explicit length of 4 is needed because the literals hold zero
  // bytes, at which a plain C string would end.
  EXPECT_EQ(std::string("\x00\x02\xFF\xFF", 4), ps.substr(0, 4));
  EXPECT_EQ(std::string("\xFF\xFF\x00\x00", 4), vs.substr(vs.size() - 4));
  // Given out of order. Count, then per item: u16 name length, name, u32
  // data length, data.
  const std::vector<ShaderPackItem> items = {{"vs_2_0B", {vs.begin(), vs.end()}},
                                             {"ps_2_0A", {ps.begin(), ps.end()}}};
  // The count is 2 and both names are 7 characters long. ps_2_0A comes first although it was given
  // second, so the writer sorts by name and doesn't keep the caller's order.
  std::string expected = std::string("\x02\x00\x00\x00", 4) + std::string("\x07\x00", 2) +
                         "ps_2_0A" + le32(uint32_t(ps.size())) + ps +
                         std::string("\x07\x00", 2) + "vs_2_0B" + le32(uint32_t(vs.size())) + vs;
  EXPECT_EQ(expected, package(items));
}

// Follows declarations the whole way: source text, built item, package bytes, container, and
// finally the constant table. A field lost or swapped at one of these steps shows up in the
// descriptions compared at the end.
TEST(ShaderPackTest, ConstantsReadBackThroughTheEngine) {
  TempDir dir;
  // A program that reads every register its declarations name: the matrix,
  // the vector, the scalar and the bone palette (relative to its base).
  dir.writeFile("test.vsh",
                "; reads a position through the matrix and one bone\n"
                "vs_2_0\n"
                "constant mWorldViewProjection matrix_columns float float4 0 4\n"
                "constant vTT0 vector float float4 4 1\n"
                "constant fTime scalar float float4 5 1\n"
                "constant mBones matrix_rows float float4 8 234 rows=3 elements=78\n"
                "dcl_position v0\n"
                "dcl_blendindices v1\n"
                "mova a0.x, v1.x\n"
                "dp4 r0.x, v0, c8[a0.x]\n"
                "mul r0.x, r0.x, c5.x\n"
                "dp4 oPos.x, v0, c0\n"
                "dp4 oPos.y, v0, c1\n"
                "dp4 oPos.z, v0, c2\n"
                "dp4 oPos.w, v0, c3\n"
                "mad oT0, r0.x, c4, c4\n");
  // The sampler sits at register 2 rather than 0, so an index that gets dropped on the way can't
  // pass by looking like the default. The declaration, dcl_2d and texld must agree on s2.
  dir.writeFile("test.psh",
                "ps_2_0\n"
                "constant sDiffuseMap object sampler2d sampler 2 1\n"
                "dcl t0\n"
                "dcl_2d s2\n"
                "texld r0, t0, s2\n"
                "mov oC0, r0\n");
  const std::vector<ShaderPackItem> items =
      build(dir, "program vs_2_0VS_TEST test.vsh\nprogram ps_2_0PS_TEST test.psh\n");
  MemoryStream stream;
  ASSERT_GE(writeShaderPackage(items, stream), 0);
  // Writing leaves the stream at its end, so it is rewound before the container reads it.
  stream.seekTo(0);
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_GE(container.read(stream), 0);
  // Holds the whole description as the table should report it. The register count and the shape
  // are separate: mBones has 3 rows and 78 elements, which gives 234 registers, while fTime is one
  // by one and still takes a full register.
  struct Expect {
    const char* program;
    const char* name;
    platform::D3DXPARAMETER_CLASS cls;
    platform::D3DXPARAMETER_TYPE type;
    platform::D3DXREGISTER_SET set;
    uint32_t index, count, rows, columns, elements;
  } expected[] = {
      {"vs_2_0VS_TEST", "mWorldViewProjection", platform::D3DXPC_MATRIX_COLUMNS,
       platform::D3DXPT_FLOAT, platform::D3DXRS_FLOAT4, 0, 4, 4, 4, 1},
      {"vs_2_0VS_TEST", "vTT0", platform::D3DXPC_VECTOR, platform::D3DXPT_FLOAT,
       platform::D3DXRS_FLOAT4, 4, 1, 1, 4, 1},
      {"vs_2_0VS_TEST", "fTime", platform::D3DXPC_SCALAR, platform::D3DXPT_FLOAT,
       platform::D3DXRS_FLOAT4, 5, 1, 1, 1, 1},
      {"vs_2_0VS_TEST", "mBones", platform::D3DXPC_MATRIX_ROWS, platform::D3DXPT_FLOAT,
       platform::D3DXRS_FLOAT4, 8, 234, 3, 4, 78},
      {"ps_2_0PS_TEST", "sDiffuseMap", platform::D3DXPC_OBJECT, platform::D3DXPT_SAMPLER2D,
       platform::D3DXRS_SAMPLER, 2, 1, 1, 1, 1},
  };
  for (const Expect& e : expected) {
    MemoryStream* body = container.find(e.program, false);
    // Ends the test when the program is missing, since the body is dereferenced just below.
    ASSERT_NE(nullptr, body) << e.program;
    platform::ID3DXConstantTable* table = nullptr;
    // Here the body is raw bytes from the container, so its size is passed as it is, without the
    // factor 4 that a token vector needs.
    ASSERT_EQ(platform::D3D_OK, platform::D3DXGetShaderConstantTable(
                                    reinterpret_cast<const uint32_t*>(body->buffer()),
                                    uint32_t(body->size()), &table));
    platform::D3DXCONSTANT_DESC desc;
    // Goes in as the room available, one description, and comes back as the number found.
    uint32_t count = 1;
    // A null parent looks the name up among the table's top-level constants.
    ASSERT_EQ(platform::D3D_OK,
              table->GetConstantDesc(table->GetConstantByName(nullptr, e.name), &desc, &count))
        << e.name;
    EXPECT_STREQ(e.name, desc.Name);
    EXPECT_EQ(e.cls, desc.Class) << e.name;
    EXPECT_EQ(e.type, desc.Type) << e.name;
    EXPECT_EQ(e.set, desc.RegisterSet) << e.name;
    EXPECT_EQ(e.index, desc.RegisterIndex) << e.name;
    EXPECT_EQ(e.count, desc.RegisterCount) << e.name;
    EXPECT_EQ(e.rows, desc.Rows) << e.name;
    EXPECT_EQ(e.columns, desc.Columns) << e.name;
    EXPECT_EQ(e.elements, desc.Elements) << e.name;
    table->Release();
  }
}

// Parsing alone has to refuse these, so no source file is written. The expected messages are
// fragments; the line number is included where it matters, as for a duplicate, which is reported
// at its second appearance.
TEST(ShaderPackTest, RefusesMalformedManifests) {
  struct Case {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"program vs_2_0A a.vsh\nprogram vs_2_0A a.vsh\n",
       "line 2: the program [vs_2_0A] is listed twice"},
      {"program vs_1_1A a.vsh\n", "starts with neither vs_2_0 nor ps_2_0"},
      {"program vs_2_0 a.vsh\n", "starts with neither vs_2_0 nor ps_2_0"},
      {"program\n", "a program line is: program FULLNAME FILE"},
      // A program names its source: the form without one is gone.
      {"program vs_2_0A\n", "line 1: a program line is: program FULLNAME FILE"},
      {"program vs_2_0A a.vsh\nconstant vTT0 vector float float4 0 1\n",
       "line 2: unknown line [constant]"},
      {"shader vs_2_0A a.vsh\n", "unknown line [shader]"},
      {"program vs_2_0A a.vsh 1X\n", "bad define [1X]"},
      {"family Dynamic30 a.vsh a.psh\n", "unknown family [Dynamic30]"},
      {"family Water20 a.vsh\n", "a family line is"},
  };
  for (const Case& c : cases) {
    ShaderPackManifest manifest;
    std::ostringstream err;
    EXPECT_FALSE(parseShaderPackManifest(c.manifest, manifest, err)) << c.manifest;
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << c.manifest << " -> " << err.str();
  }
  // The prefix vs_2_0 has 6 characters, so with 122 more the name has 128, just one over the limit
  // of 127.
  const std::string longName = "program vs_2_0" + std::string(122, 'x') + " a.vsh\n";
  ShaderPackManifest manifest;
  std::ostringstream err;
  EXPECT_FALSE(parseShaderPackManifest(longName, manifest, err));
  EXPECT_NE(std::string::npos, err.str().find("longer than 127"));
}

// Calls the declaration parser directly on split words, without the leading word constant and
// without a file or line. The reason comes back in a string, and placing it in a source is up to
// the caller.
TEST(ShaderPackTest, RefusesMalformedDeclarations) {
  struct Case {
    const char* words;
    const char* message;
  } cases[] = {
      {"x vector float float4 0", "a constant line is"},
      {"x vec float float4 0 1", "unknown class [vec]"},
      {"x vector half float4 0 1", "unknown type [half]"},
      {"x vector float float3 0 1", "unknown register set [float3]"},
      {"x vector float float4 -1 1", "bad register [-1]"},
      {"x vector float float4 70000 1", "bad register [70000]"},
      {"x vector float float4 0 1x", "bad count [1x]"},
      {"x vector float float4 0 1 depth=2", "unknown option [depth=2]"},
      {"x vector float float4 0 1 elements=0", "bad value in [elements=0]"},
      {"x vector float float4 0 1 rows", "bad value in [rows]"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.words);
    std::vector<std::string> words;
    // Splits on whitespace as a source line would be: the first case gives five words, one short
    // because the register count is missing. In the last case rows arrives as an option without a
    // value.
    for (std::string w; in >> w;) words.push_back(w);
    platform::ShaderBodyConstant constant;
    std::string why;
    EXPECT_FALSE(parseShaderConstantDeclaration(words, constant, why)) << c.words;
    EXPECT_NE(std::string::npos, why.find(c.message)) << c.words << " -> " << why;
  }
}

// Pins the exit codes that scripts depend on: 2 for wrong usage, 1 for a failed read or build, 0
// for success.
TEST(ShaderPackTest, CommandLine) {
  TempDir dir;
  dir.writeFile("p.psh",
                "ps_2_0\nconstant vTT0 vector float float4 0 1\nmov oC0, c0\n");
  dir.writeFile("in.txt", "program ps_2_0P p.psh\n");
  std::ostringstream out, err;
  // The argument vector holds pointers into the strings of args, which live until the call
  // returns. Both streams are shared by the runs and keep growing, so a search in err may also
  // find text from an earlier run.
  auto run = [&](std::vector<std::string> args) {
    std::vector<const char*> argv{"shaderpack"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return shaderpackMain(int(argv.size()), argv.data(), out, err);
  };
  EXPECT_EQ(2, run({dir.hostPath("in.txt")}));
  EXPECT_EQ(1, run({dir.hostPath("missing.txt"), dir.hostPath("out.sbin")}));
  EXPECT_NE(std::string::npos, err.str().find("can't read"));
  // The test doesn't create the directory sub, so the tool has to make it for the output.
  EXPECT_EQ(0, run({dir.hostPath("in.txt"), dir.hostPath("sub/out.sbin")})) << err.str();
  // The file must hold the same bytes as a package made directly through the parser, builder and
  // writer, so the command line adds nothing of its own.
  EXPECT_EQ(package(build(dir, "program ps_2_0P p.psh\n")), dir.readFile("sub/out.sbin"));
  dir.writeFile("bad.txt", "program x\n");
  EXPECT_EQ(1, run({dir.hostPath("bad.txt"), dir.hostPath("bad.sbin")}));
}

namespace {
using SamplePackageTest = ShaderPackageTest;
}  // namespace

// Builds the sample's own manifest, installs the result and lets the shader manager load it. After
// that it checks that the constants the render passes set are present and sit in the registers
// expected of them.
TEST_F(SamplePackageTest, EveryFixedProgramLoadsFromTheSamplePackage) {
  std::string text = readHostFile(std::string(testSourceDir()) + "/sample/shaders/shaders.txt");
  ASSERT_FALSE(text.empty());
  ShaderPackManifest manifest;
  std::ostringstream err;
  ASSERT_TRUE(parseShaderPackManifest(text, manifest, err)) << err.str();
  std::vector<ShaderPackItem> items;
  ASSERT_TRUE(buildShaderPackItems(std::string(testSourceDir()) + "/sample/shaders", manifest, items,
                                   err))
      << err.str();
  const std::vector<ShaderPackProgram>& programs = manifest.programs;
  MemoryStream built;
  ASSERT_GE(writeShaderPackage(items, built), 0);
  // The package has to be in place before the manager loads.
  installPackageBytes(bytesOf(built));
  ShaderManager manager;
  // Created before the load so that it catches the load's messages, which explain a failure here
  // and are searched once more at the end.
  LogCapture log;
  ASSERT_TRUE(manager.load()) << ::testing::PrintToString(log.texts());
  int loaded = 0;
  // Loaded must equal having a source in both directions: a slot with a source has to load, and
  // one without must stay empty. The running count is then compared with the manifest's program
  // lines, so a line that no slot takes up also fails.
  for (int slot = 0; slot < kLoadedVertexSlots; ++slot) {
    ShaderProgram& p = manager.vertexProgram(slot);
    EXPECT_EQ(p.hasSource(), p.isLoaded()) << slot;
    loaded += p.isLoaded() ? 1 : 0;
  }
  for (int slot = 0; slot < kLoadedPixelSlots; ++slot) {
    ShaderProgram& p = manager.pixelProgram(slot);
    EXPECT_EQ(p.hasSource(), p.isLoaded()) << slot;
    loaded += p.isLoaded() ? 1 : 0;
  }
  // Every program line of the source is a fixed program the manager loads;
  // the dynamic family's variants come from its family line, made when a
  // material asks for one.
  EXPECT_EQ(int(programs.size()), loaded);
  // Among them those the sample run finds for the crate, lit by its lamp:
  // base, base with a point light (also under an adding light set) and the
  // point light alone, each with the vertex program unskinned, on one bone,
  // on two and on four or more (the crate's head), and the pixel program.
  std::set<std::string> names;
  // Collected from the built items and not from the manifest's program lines, because the variants
  // of a family appear only after building.
  for (const ShaderPackItem& item : items) names.insert(item.fullName);
  // Four passes by four bone counts make 16 vertex names, such as vs_2_0vs-dyn20-1[B]. A pixel
  // name has no bone part, so there is one for each pass.
  for (const char* pass : {"[B]", "+P[B]", "+P[B]+A", "+P"}) {
    for (const char* bones : {"-", "-1", "-2", "-4"}) {
      EXPECT_EQ(1u, names.count(std::string("vs_2_0vs-dyn20") + bones + pass)) << bones << pass;
    }
    EXPECT_EQ(1u, names.count(std::string("ps_2_0ps-dyn20") + pass)) << pass;
  }
  // The passes find the constants they set.
  EXPECT_NE(nullptr, manager.vertexProgram(17).binding(49));  // mShadow
  EXPECT_NE(nullptr, manager.vertexProgram(17).binding(29));  // mBones
  EXPECT_NE(nullptr, manager.pixelProgram(16).binding(0));    // sDiffuseMap
  // The sky's programs (vertex 20 to 22, pixel 20 to 25): the dome's
  // world-view-projection, then the layer transforms; the tints from the
  // first register, the second layer's sampler.
  struct SkyConstant {
    bool vertex;
    // The binding is the engine's index for a constant, and reg is the first register that the
    // program should have given it.
    int slot, binding, reg;
  };
  const SkyConstant sky[] = {{true, 20, 36, 0},  {true, 20, 45, 4},  {true, 21, 46, 5},
                             {true, 22, 47, 6},  {false, 20, 20, 0}, {false, 22, 15, 1},
                             {false, 25, 16, 2}, {false, 24, 1, 1},  {false, 20, 0, 0}};
  for (const SkyConstant& c : sky) {
    ShaderProgram& p = c.vertex ? manager.vertexProgram(c.slot) : manager.pixelProgram(c.slot);
    // A null binding means that the program doesn't have this constant. The test stops there, as
    // the register is read through the pointer next.
    VertexData* b = p.binding(c.binding);
    ASSERT_NE(nullptr, b) << c.slot << " " << c.binding;
    EXPECT_EQ(c.reg, b->registers[0]) << c.slot << " " << c.binding;
  }
  // The rain: the tracing program (vertex 2) with its world matrices and
  // the bottom in vTT1; the drop and splash programs (vertex 4 and 5) with
  // the world-view-projection, the inverse view, vTT1 and vTT2, the drops'
  // wind and the splashes' vTT0 (their speed); the colour and the texture
  // of their pixel program (3).
  const SkyConstant rain[] = {{true, 2, 36, 0},   {true, 2, 32, 4},  {true, 2, 46, 8},
                              {true, 4, 36, 0},   {true, 4, 35, 4},  {true, 5, 45, 8},
                              {true, 4, 47, 10},  {true, 4, 38, 11}, {true, 5, 46, 9},
                              {false, 3, 20, 0},  {false, 3, 0, 0}};
  // Uses the same check as the sky. Vertex programs 4 and 5 are covered by a few entries each, not
  // by a full list for both.
  for (const SkyConstant& c : rain) {
    ShaderProgram& p = c.vertex ? manager.vertexProgram(c.slot) : manager.pixelProgram(c.slot);
    VertexData* b = p.binding(c.binding);
    ASSERT_NE(nullptr, b) << c.slot << " " << c.binding;
    EXPECT_EQ(c.reg, b->registers[0]) << c.slot << " " << c.binding;
  }
  // Looks over everything captured since before the load, so a complaint from the lookups above
  // counts too.
  EXPECT_FALSE(log.contains("Unsupported"));
}

// Reads a package that must have been made before the test runs; nothing here builds it. The
// environment variable is used as a directory, and when it isn't set the path starts from the
// current one.
TEST(SampleShaderPackage, TheRuntimeGamePackageHoldsIt) {
  const char* binary = std::getenv("ENGINE_TEST_BINARY");
  std::string dir = std::string(binary ? binary : ".") + "/runtime";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(dir + "/bin/game.dat", out, err)) << err.str();
  EXPECT_NE(std::string::npos, out.str().find("section .sbin"));
  // The leading blanks and the word offset are part of the match, so a change to the layout of the
  // listing fails here too, even when the package is right.
  EXPECT_NE(std::string::npos, out.str().find("  shaders_0050 offset "));
}

namespace {

// A water family whose vertex program reads vTT0 only in its AMBIENT 4
// variants, and a fixed program from a source with a define of its own.
const char kWaterVertex[] =
    "; Test water: the position through mWorldViewProjection; without a\n"
    "; reflection the texture coordinate is vTT0.\n"
    "vs_2_0\n"
    "constant mWorldViewProjection matrix_columns float float4 0 4\n"
    "dcl_position v0\n"
    "m4x4 oPos, v0, c0\n"
    "#if AMBIENT == 4\n"
    "constant vTT0 vector float float4 4 1\n"
    "mov oT0, c4\n"
    "#endif\n";
// Has no conditional, so variants that differ in their defines still get the same code. The test
// relies on this to find the ambient colour in each pixel program.
const char kWaterPixel[] =
    "; Test water: the ambient colour.\n"
    "ps_2_0\n"
    "constant vColorAmbient vector float float4 0 1\n"
    "mov oC0, c0\n";
// TINT sets the declared register and also picks the instruction that reads it, and the two have
// to agree. TINT=3 declares and reads c3; in the other branch c0 is read, which matches a
// declaration at 0.
const char kFixed[] =
    "; Test program: the colour of register TINT.\n"
    "ps_2_0\n"
    "constant vColorMain vector float float4 TINT 1\n"
    "#if TINT == 3\n"
    "mov oC0, c3\n"
    "#else\n"
    "mov oC0, c0\n"
    "#endif\n";

// Takes the streams from the caller, so a test can look at the output of one run apart from the
// others. The first argument stands for the program's name, as in a real command line.
int runTool(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  std::vector<const char*> argv{"shaderpack"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return shaderpackMain(int(argv.size()), argv.data(), out, err);
}

}  // namespace

// Runs the tool on a single family line, then asks the manager for the variants that the passes
// can request. It looks in both directions: each requested variant must be found with its
// constants, and the package must hold no program beyond those.
TEST_F(SamplePackageTest, AFamilyLineBuildsEveryVariantThePassesAskFor) {
  TempDir dir;
  dir.writeFile("shaders/water.vsh", kWaterVertex);
  dir.writeFile("shaders/water.psh", kWaterPixel);
  // The sources are named relative to the manifest's own directory, which is why the line says
  // water.vsh without the shaders part.
  dir.writeFile("shaders/shaders.txt", "family Water20 water.vsh water.psh\n");
  std::ostringstream out, err;
  ASSERT_EQ(0, runTool({dir.hostPath("shaders/shaders.txt"), dir.hostPath("out.sbin")}, out, err))
      << err.str();
  std::string bytes = dir.readFile("out.sbin");
  EXPECT_NE(std::string::npos, out.str().find(" bytes into [")) << out.str();
  // The size in the report has to be that of the file really written.
  EXPECT_NE(std::string::npos, out.str().find(std::to_string(bytes.size()) + " bytes")) << out.str();

  MemoryStream stream;
  // Copies the file into a stream and rewinds it, because the container reads from a stream and
  // not from a path.
  stream.write(bytes.data(), int32_t(bytes.size()));
  stream.seekTo(0);
  ResourceContainer container("render shaders", PATH_SHADER_PACKAGE);
  ASSERT_GE(container.read(stream), 0);
  // The tool's package holds just the water family, so the fixture's fixed programs form the base
  // and the water bodies are added to them by name. A body with the same name would be replaced.
  ShaderBodies bodies = fixedProgramBodies();
  for (const ContainerItem& item : container.items()) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(item.data->buffer());
    bodies[item.name] = std::vector<uint8_t>(b, b + item.data->size());
  }
  installPackage(bodies);
  ShaderManager manager;
  ASSERT_TRUE(manager.load());
  // Every variant of the sweep finds both its programs, made by the
  // family's own names from the package.
  const VariantSweep sweep = sweepPassVariants();
  // An empty sweep would let the loops below pass without checking a thing.
  ASSERT_FALSE(sweep.water20.empty());
  for (const MultyShaderWater20::Setup& s : sweep.water20) {
    // The variant's names and its selection follow from the setup, so this has to be assigned
    // before selectVariant.
    manager.water20().setup = s;
    manager.selectVariant(manager.water20());
    ASSERT_NE(nullptr, manager.currentVertexProgram()) << manager.water20().vertexName();
    ASSERT_NE(nullptr, manager.currentPixelProgram()) << manager.water20().pixelName();
    // The family's defines reached the source.
    EXPECT_EQ(s.AMBIENT == 4,
              manager.currentVertexProgram()->binding(shader_constant::kVTT0) != nullptr)
        << manager.water20().vertexName();
    // The pixel source declares this colour without a condition, so it must be bound whatever the
    // setup is.
    EXPECT_NE(nullptr, manager.currentPixelProgram()->binding(shader_constant::kVColorAmbient));
  }
  // Nothing else went in: a pixel program per pixel name, a vertex program
  // per vertex name.
  std::set<std::string> names;
  // Different setups can give the same vertex or pixel name, and the set counts such a name once.
  // Its size is therefore the number of programs the package should hold, not twice the number of
  // setups.
  for (const MultyShaderWater20::Setup& s : sweep.water20) {
    manager.water20().setup = s;
    names.insert("vs_2_0" + manager.water20().vertexName());
    names.insert("ps_2_0" + manager.water20().pixelName());
  }
  // The lookups above showed that no program is missing; equal counts now show that there is none
  // to spare.
  EXPECT_EQ(names.size(), container.items().size());
}

// Makes a package from two sources and reads it back through the dump, so the result is judged by
// its disassembly and not by its bytes.
TEST(ShaderPackTest, ProgramsFromSourcesAndTheirDump) {
  TempDir dir;
  dir.writeFile("fixed.psh", kFixed);
  dir.writeFile("plain.vsh",
                "vs_2_0\nconstant vTT0 vector float float4 0 1\ndcl_position v0\n"
                "mul oPos, v0, c0\n");
  dir.writeFile("m.txt",
                "program ps_2_0PS_A fixed.psh TINT=3\n"
                "program vs_2_0VS_PLAIN plain.vsh\n");
  std::ostringstream out, err;
  ASSERT_EQ(0, runTool({dir.hostPath("m.txt"), dir.hostPath("p.sbin")}, out, err)) << err.str();
  EXPECT_NE(std::string::npos, out.str().find("shaderpack: 2 programs, ")) << out.str();
  std::ostringstream dump, dumpErr;
  // With a name after the file the dump is limited to that program, which is why VS_PLAIN must not
  // appear further down.
  ASSERT_EQ(0, runTool({"--dump", dir.hostPath("p.sbin"), "ps_2_0PS_A"}, dump, dumpErr))
      << dumpErr.str();
  EXPECT_NE(std::string::npos, dump.str().find("; ps_2_0PS_A (")) << dump.str();
  // Reading c3 and not c0 proves that the define on the manifest line reached the preprocessor.
  EXPECT_NE(std::string::npos, dump.str().find("mov oC0, c3")) << dump.str();
  EXPECT_EQ(std::string::npos, dump.str().find("VS_PLAIN"));
  std::ostringstream all;
  // Without a name the dump covers the package, here shown by the second program's heading.
  ASSERT_EQ(0, runTool({"--dump", dir.hostPath("p.sbin")}, all, dumpErr));
  EXPECT_NE(std::string::npos, all.str().find("; vs_2_0VS_PLAIN (")) << all.str();
  EXPECT_NE(std::string::npos, all.str().find("vs_2_0")) << all.str();
  // Asking for a name that isn't in the package is a failure with code 1, not an empty success.
  EXPECT_EQ(1, runTool({"--dump", dir.hostPath("p.sbin"), "ps_2_0NONE"}, all, dumpErr));
  EXPECT_NE(std::string::npos, dumpErr.str().find("no program [ps_2_0NONE]"));
  // Four bytes that read as a little-endian count of 0x7FFFFFFF with no items behind it. The dump
  // has to fail on this with code 1, not try to go through two billion entries.
  dir.writeFile("junk.sbin", "\xff\xff\xff\x7f");
  EXPECT_EQ(1, runTool({"--dump", dir.hostPath("junk.sbin")}, all, dumpErr));
  // No file at all is wrong usage and gives 2, unlike a file that can't be used, which gives 1.
  EXPECT_EQ(2, runTool({"--dump"}, all, dumpErr));
}

// Errors of the manifest and errors of a shader source both end the run with code 1, but they are
// named differently: the first by manifest line, the second by source file and line. TINT=40 shows
// a define causing a source error, since it declares c40 where ps_2_0 has 32 registers.
TEST(ShaderPackTest, BuildFaultsStopTheToolWithTheirLines) {
  TempDir dir;
  dir.writeFile("fixed.psh", kFixed);
  dir.writeFile("water.vsh", kWaterVertex);
  // Reads c1 without a declaration, so it assembles as an instruction but must be refused by the
  // check on constants. It also serves as the pixel source of a family.
  dir.writeFile("bad.psh", "ps_2_0\nmov oC0, c1\n");
  struct Case {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"program ps_2_0PS_A missing.psh\n", "missing.psh(0): error: can't read"},
      {"program ps_2_0PS_A fixed.psh TINT=40\n",
       "fixed.psh(3): error: the constant [vColorMain] takes c40..c40, past the 32"},
      {"program vs_2_0VS_A fixed.psh TINT=3\n", "[vs_2_0VS_A] needs a vs_2_0 program"},
      {"family Water20 water.vsh bad.psh\n", "bad.psh(2): error: c1 is read but no constant"},
      {"family Water20 water.vsh\n", "line 1: a family line is"},
      {"family Sky water.vsh bad.psh\n", "line 1: unknown family [Sky]"},
      {"family Water20 a b\nfamily Water20 a b\n", "line 2: the family [Water20] is listed twice"},
      {"program ps_2_0PS_A fixed.psh 1X=2\n", "line 1: bad define [1X=2]"},
      {"program ps_2_0PS_A fixed.psh\nconstant vTT0 vector float float4 0 1\n",
       "line 2: unknown line [constant]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    // The manifest is overwritten for each case while the shader sources stay. The streams are new
    // each time, so a message can't be left over from the case before.
    dir.writeFile("m.txt", c.manifest);
    std::ostringstream out, err;
    EXPECT_EQ(1, runTool({dir.hostPath("m.txt"), dir.hostPath("p.sbin")}, out, err));
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << err.str();
  }
}
