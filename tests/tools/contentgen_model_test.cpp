// The content writer's model commands: box meshes, the sample crate written
// through the engine's model writers and read back, its XML description,
// and the exit codes of "model" and "describe".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/mesh_skeleton.h"
#include "animation/morph_channel_array.h"
#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/model_builder.h"
#include "tools/contentgen/model_command.h"
#include "tools/respack/respack.h"
#include "tests/tools/contentgen_run.h"

namespace {

std::string crateSourcePath() { return std::string(testSourceDir()) + "/sample/source/.model/crate.txt"; }

// The bytes come out in the host's own order. They are compared with little-endian file data, so
// the host has to be little-endian too: 1.0f then gives 00 00 80 3f.
std::string floatBytes(float f) {
  std::string bytes(4, '\0');
  std::memcpy(&bytes[0], &f, 4);
  return bytes;
}

Vector3 minus(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }

// A model has to be released before it is deleted, and this deleter ties the two steps together so
// that an early return from a failed ASSERT does both. unique_ptr does not call it for a null
// pointer, so no null check is needed.
struct ReleaseModel {
  void operator()(ZelkModel* model) const {
    model->release();
    delete model;
  }
};
using ModelPtr = std::unique_ptr<ZelkModel, ReleaseModel>;

// The sample's crate as the "model" command makes it.
class CrateModel : public ::testing::Test {
 protected:
  // The crate text is parsed into a description, the description is built into a model, and the
  // model is written as header and body bytes. The tests then work on those bytes. A failed ASSERT
  // here keeps the test body from running, so the tests can rely on both strings being filled.
  void SetUp() override {
    ModelDescription description;
    std::ostringstream err;
    ASSERT_TRUE(parseModelDescription(readHostFile(crateSourcePath()), "crate.txt", description, err))
        << err.str();
    ASSERT_TRUE(buildModel(description, *built, err)) << err.str();
    ASSERT_TRUE(writeModelBytes(*built, header, body, err)) << err.str();
    // The head's jaw carries viseme pose sets, which only the animation's
    // morph channel list reads back, as in the engine.
    setMeshMorphChannelsFactory(&createMorphChannelArray);
  }

  // The factory is set for the whole process, not for one model. It is cleared again so that later
  // tests in the same program don't inherit it.
  void TearDown() override { setMeshMorphChannelsFactory(nullptr); }

  // The header read back, then the body read into it in data mode.
  ModelPtr readBack() {
    MemoryStream headerStream(header.data(), int32_t(header.size()));
    ZelkModel* read = nullptr;
    // The returned count has to equal the full header size, so bytes left unread at the end count
    // as a failure. The same holds for the body below.
    EXPECT_EQ(int32_t(header.size()), readModelHeader("crate", headerStream, read));
    // The raw pointer gets its owner before anything can return. If the header gave no model, the
    // empty pointer is passed on, and the callers stop on it with ASSERT_TRUE.
    ModelPtr model(read);
    if (!model) return model;
    MemoryStream bodyStream(body.data(), int32_t(body.size()));
    EXPECT_EQ(int32_t(body.size()), model->read(bodyStream, false, "crate"));
    return model;
  }

  // Members are destroyed in reverse order, so the log capture, declared first, outlives the built
  // model and is still there while that model is released.
  LogCapture log;
  std::unique_ptr<ZelkModelDefault, ReleaseModel> built{new ZelkModelDefault};
  std::string header, body;
};

}  // namespace

TEST(ContentgenModelBox, TheBoxIsClosedFacesOutAndCarriesItsTexture) {
  ElementDescription element;
  element.name = "box";
  element.size = Vector3(2.0f, 1.0f, 4.0f);
  element.at = Vector3(10.0f, 0.5f, -1.0f);
  element.texture = "sample_checker";
  ZelkMesh mesh;
  ASSERT_TRUE(buildBoxMesh(element, mesh));
  ASSERT_EQ(1, mesh.streamCount());
  ZelkMeshStream& stream = *mesh.streams[0];
  EXPECT_EQ(4, stream.layoutId()) << "position, normal, uv";
  ASSERT_EQ(kBoxVertices, stream.vertexCount());
  ASSERT_EQ(size_t(kBoxIndices), mesh.indices.size());

  // Half of the size 2 1 4 set above. The box reaches this far from its centre on each axis.
  const Vector3 half(1.0f, 0.5f, 2.0f);
  // Three indices make one triangle. The count was checked to be kBoxIndices above, and the part
  // below gives that as 36, or 12 triangles: two for each of the six faces.
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    Vector3 p[3], n[3];
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(mesh.indices[t + k], uint32_t(kBoxVertices));
      stream.getPosition(int(mesh.indices[t + k]), p[k]);
      stream.getNormal(int(mesh.indices[t + k]), n[k]);
      // All corners of a triangle must have exactly the same normal. Corners are therefore not
      // shared between faces, which is why the box has 24 vertices (six faces of four) and not 8.
      EXPECT_EQ(n[0].x, n[k].x);
      EXPECT_EQ(n[0].y, n[k].y);
      EXPECT_EQ(n[0].z, n[k].z);
      // On the face the normal names, inside the box on the other axes.
      const Vector3 local = minus(p[k], element.at);
      const Vector3 axis(std::abs(n[k].x), std::abs(n[k].y), std::abs(n[k].z));
      EXPECT_FLOAT_EQ(1.0f, dot(axis, Vector3(1, 1, 1))) << "an axis-aligned unit normal";
      // For the normal (-1, 0, 0) the axis is (1, 0, 0), so the left side is the half size 1. The
      // right side is local.x times -1, which is 1 only when the corner lies at x = -1, on the
      // face that the normal names.
      EXPECT_FLOAT_EQ(dot(half, axis), dot(local, n[k]));
      // The small margin covers rounding, because the centre was added when the mesh was built and
      // is subtracted again here.
      EXPECT_LE(std::abs(local.x), half.x + 1e-6f);
      EXPECT_LE(std::abs(local.y), half.y + 1e-6f);
      EXPECT_LE(std::abs(local.z), half.z + 1e-6f);
    }
    // Clockwise seen from outside: the left-handed winding normal points out.
    const Vector3 winding = cross(minus(p[1], p[0]), minus(p[2], p[0]));
    // The order of the two edges matters: swapping them turns the sign round. A triangle without
    // area gives 0 and fails as well.
    EXPECT_GT(dot(winding, n[0]), 0.0f) << "triangle " << t / 3;
  }
  VertexUv uv;
  stream.getUv(0, uv);
  EXPECT_EQ(0.0f, uv.u);
  EXPECT_EQ(1.0f, uv.v);

  ASSERT_EQ(1, mesh.partCount());
  const MeshPart& part = *mesh.parts[0];
  EXPECT_EQ(0u, part.range.stream);
  // The single part covers the whole mesh: 24 vertices, and 36 indices that make 12 triangles.
  // These have to change together if the box is ever built differently.
  EXPECT_EQ(24u, part.range.vertexCount);
  EXPECT_EQ(0u, part.range.firstIndex);
  EXPECT_EQ(36u, part.range.indexCount);
  EXPECT_EQ(12u, part.range.triangleCount);
  EXPECT_TRUE(part.material.sources[MaterialData::kDiffuse].enabled);
  EXPECT_STREQ("sample_checker", part.material.sources[MaterialData::kDiffuse].name);
  EXPECT_FALSE(part.material.sources[MaterialData::kLightmap].enabled);
  EXPECT_EQ(3u, part.material.header.type) << "the plain diffuse kind unless told";
  // The bounding box keeps half sizes, so the z size of 4 is stored as 2. Its centre goes into the
  // transform, and a box without bones has the bone index -1.
  EXPECT_FLOAT_EQ(2.0f, mesh.box.halfSize.z);
  EXPECT_FLOAT_EQ(10.0f, mesh.box.transform.t.x);
  EXPECT_EQ(-1, mesh.box.boneIndex);
  EXPECT_FLOAT_EQ(-1.0f, mesh.transform.t.z) << "the mesh transform holds the box centre";
  EXPECT_FLOAT_EQ(1.0f, mesh.transform.axes.row[1].y);
  EXPECT_TRUE(mesh.bones.empty());
}

// The element's material type reaches its part's stored material header,
// which the engine's pass choice reads (26 to 28: the water passes).
TEST(ContentgenModelBox, TheMaterialTypeReachesThePartsHeader) {
  // 0 and 60 are the ends of the range that the description parser accepts, and 26 and 28 are the
  // ends of the water kinds.
  for (const uint32_t type : {0u, 26u, 28u, 60u}) {
    ElementDescription element;
    element.name = "pond";
    element.size = Vector3(8.0f, 0.02f, 8.0f);
    element.texture = "sample_water";
    element.materialType = type;
    ZelkMesh mesh;
    ASSERT_TRUE(buildBoxMesh(element, mesh));
    ASSERT_EQ(1, mesh.partCount());
    EXPECT_EQ(type, mesh.parts[0]->material.header.type);
  }
}

TEST(ContentgenModelBox, ASkinnedBoxHangsOnItsSkinBoneWithBonesSortedByName) {
  ElementDescription element;
  element.name = "lid_hide";
  element.size = Vector3(1.0f, 0.1f, 1.0f);
  element.texture = "t";
  // Root is listed first on purpose. The mesh must come out with hinge first, so a builder that
  // kept the order given would fail.
  element.bones = {{"root", Vector3()}, {"hinge", Vector3(0.0f, 1.0f, -0.5f)}};
  element.skin = "hinge";
  ZelkMesh mesh;
  ASSERT_TRUE(buildBoxMesh(element, mesh));
  ZelkMeshStream& stream = *mesh.streams[0];
  EXPECT_EQ(5, stream.layoutId()) << "position, normal, uv and blend data";
  for (int i = 0; i < stream.vertexCount(); ++i) {
    // The start value 99 is no valid answer here, so a getter that wrote nothing would be caught
    // by the check for 0.
    uint32_t indices = 99;
    VertexWeights weights;
    stream.getBlendIndices(i, indices);
    stream.getBlendWeights(i, weights);
    EXPECT_EQ(0u, indices);
    // Each vertex hangs fully on one bone: the first weight is 1 and the others are 0.
    EXPECT_EQ(1.0f, weights.w[0]);
    EXPECT_EQ(0.0f, weights.w[1] + weights.w[2] + weights.w[3]);
  }
  ASSERT_EQ(2u, mesh.bones.size());
  EXPECT_EQ("hinge", mesh.bones[0].name);
  EXPECT_EQ(0, mesh.bones[0].palette()) << "palette slot 0 moves the vertices";
  // The offset undoes the bind place. The hinge is bound at (0, 1, -0.5), so its offset moves by
  // (0, -1, 0.5).
  EXPECT_FLOAT_EQ(-0.5f, mesh.bones[0].bind.t.z);
  EXPECT_FLOAT_EQ(0.5f, mesh.bones[0].offset.t.z);
  EXPECT_FLOAT_EQ(-1.0f, mesh.bones[0].offset.t.y);
  EXPECT_EQ("root", mesh.bones[1].name);
  EXPECT_EQ(-1, mesh.bones[1].palette()) << "root moves no vertex";
}

TEST_F(CrateModel, TheFilesBeginAsTheFieldTablesSay) {
  const std::string zero4 = hex("00 00 00 00");
  std::string expected = hex("97 00 84 fa") + zero4 + zero4;  // magic, kind default, header word
  // With the three words above, these twelve make 15 words, or 60 bytes. The mutation test further
  // down counts on the same layout to find the element count.
  for (int i = 0; i < 12; ++i) expected += zero4;            // header block, source at 0 0 0
  expected += hex("05 fa 3f 98") + zero4;                     // property magic, texture set 0
  // Each light rule is a length byte followed by its characters. Morning is empty (00), day has
  // ten characters (0a) and the last two are empty.
  expected += hex("00") + hex("0a") + "sample_day" + hex("00 00");  // light rules by time of day
  expected += zero4;                                          // no animation rules
  expected += hex("03 00 00 00 01 00 00 00");                 // three elements, one light
  expected += hex("77 da 90 ad") + zero4;                     // light magic, point
  // Only the front of each file is compared with fixed bytes. The length is checked first, so a
  // file that is too short fails with its size and not with a long difference in hex.
  ASSERT_GE(header.size(), expected.size());
  EXPECT_EQ(hexOf(expected), hexOf(header.substr(0, expected.size())));

  // The body: the first element in data mode and its first vertex.
  // Flags: casts shadows; its bone list ("root") starts with the root
  // bone.
  std::string start = hex("a8 0f 19 81") + hex("03") + "box" + hex("10 00 00 00");
  start += hex("05 65 83 73 01 00 00 00");                       // mesh magic, one stream
  start += hex("12 a0 ef 89 05 00 00 00 18 00 00 00");           // stream record, layout 5, 24
  // Stored positions already include the element's place, as the box test shows by subtracting it.
  // These numbers therefore follow the size and place in the crate text and have to be changed
  // along with it.
  start += floatBytes(0.5f) + floatBytes(0.0f) + floatBytes(-0.5f);  // the +x face's first corner
  start += floatBytes(1.0f) + floatBytes(0.0f) + floatBytes(0.0f);   // its normal
  start += floatBytes(0.0f) + floatBytes(1.0f);                      // its uv
  ASSERT_GE(body.size(), start.size());
  EXPECT_EQ(hexOf(start), hexOf(body.substr(0, start.size())));
}

TEST_F(CrateModel, ReadsBackAndWritesBackByteExact) {
  ModelPtr model = readBack();
  ASSERT_TRUE(model);
  // The kind is checked before the static_cast, because the cast itself checks nothing at run
  // time.
  ASSERT_EQ(uint32_t(ZelkModelKind_Default), model->modelKind());
  auto& crate = static_cast<ZelkModelDefault&>(*model);
  std::string header2, body2;
  std::ostringstream err;
  ASSERT_TRUE(writeModelBytes(crate, header2, body2, err)) << err.str();
  // Writing the model that was read must give the same bytes again. A field that the reader drops
  // or changes shows up here even if no other test looks at it.
  EXPECT_EQ(hexOf(header), hexOf(header2));
  EXPECT_EQ(hexOf(body), hexOf(body2));
}

TEST_F(CrateModel, ReadsBackWithTheSamplesPieces) {
  ModelPtr model = readBack();
  ASSERT_TRUE(model);
  auto& crate = static_cast<ZelkModelDefault&>(*model);
  ASSERT_EQ(3u, crate.elements.size());
  const ModelElementData& box = *crate.elements[0];
  EXPECT_EQ("box", box.name);
  EXPECT_EQ(ModelElementData::kCastsShadow, box.flags)
      << "the box hangs on the root bone alone";
  // Each level of detail has its own mesh, so the part, its texture and its index count are
  // checked for all of them.
  for (const ZelkMesh& mesh : box.meshes) {
    EXPECT_FALSE(mesh.emptyOrBad());
    ASSERT_EQ(1, mesh.partCount());
    EXPECT_STREQ("sample_wood", mesh.parts[0]->material.sources[MaterialData::kDiffuse].name);
    EXPECT_EQ(36u, mesh.indices.size());
  }
  const ModelElementData& lid = *crate.elements[1];
  EXPECT_EQ("lid", lid.name) << "the writer cuts the _hide suffix into flag bit 0";
  // The whole flag word is compared, which also shows that the lid does not cast a shadow.
  EXPECT_EQ(ModelElementData::kHidden | ModelElementData::kNoRootBone, lid.flags)
      << "the bones sorted by name begin with hinge, not root";
  ASSERT_EQ(2u, lid.meshes[0].bones.size());
  EXPECT_EQ("hinge", lid.meshes[0].bones[0].name);
  EXPECT_EQ("root", lid.meshes[0].bones[1].name);
  const ModelElementData& head = *crate.elements[2];
  EXPECT_EQ("head", head.name);
  // The bones are sorted by name and a shorter name comes before a longer one that begins with it,
  // so "bip01" is followed by "bip01 head". Jaw lands at index 4 and root comes last, at 5.
  ASSERT_EQ(6u, head.meshes[0].bones.size());
  EXPECT_EQ("bip01", head.meshes[0].bones[0].name);
  EXPECT_EQ("bip01 head", head.meshes[0].bones[1].name);
  EXPECT_EQ("root", head.meshes[0].bones[5].name);
  // The jaw, alone of the bones, has a viseme pose set: the first of every
  // level's list, read back through the engine's morph channels.
  for (const ZelkMesh& mesh : head.meshes) {
    ASSERT_EQ(6u, mesh.bones.size());
    EXPECT_EQ("jaw", mesh.bones[4].name);
    for (size_t b = 0; b < mesh.bones.size(); ++b) {
      EXPECT_EQ(b == 4 ? 0 : -1, mesh_skeleton::visemePosition(mesh.bones[b])) << mesh.bones[b].name;
    }
    // This gives a MorphChannelArray only because SetUp installed the factory that makes one.
    // Without it the cast would have no such list to find.
    const auto* sets = dynamic_cast<const MorphChannelArray*>(mesh.morphChannels.get());
    ASSERT_NE(nullptr, sets);
    // A quaternion holds the sine of half the turn, so a turn of 12 degrees is checked with 6:
    // about -0.1045 in x. Pose 0 is "A" and pose 1 is "Z", whose w of 1 means no turn at all.
    ASSERT_EQ(1, sets->count());
    // "A" drops the jaw's front 12 degrees about +X; "Z" stays at rest.
    EXPECT_FLOAT_EQ(float(std::sin(-6.0 * 3.14159265358979 / 180.0)), sets->records[0].poses[0].rotation[0]);
    EXPECT_EQ(1.0f, sets->records[0].poses[1].rotation[3]);
    EXPECT_FLOAT_EQ(1.22f, sets->records[0].poses[1].position[1]);
  }
  // A mesh without viseme sets still has a channel list. The list is there but empty, so the
  // pointer can be followed.
  for (const ZelkMesh& mesh : box.meshes) EXPECT_EQ(0, mesh.morphChannels->count());

  ASSERT_EQ(1u, crate.lights.size());
  const ZelkLight& lamp = *crate.lights[0];
  EXPECT_EQ(0, lamp.kind());
  EXPECT_EQ("lamp", lamp.name);
  EXPECT_EQ("sample_day", lamp.lightSets[1].name);
  EXPECT_FLOAT_EQ(1.2f, lamp.worldMatrix().t.y);
  EXPECT_FLOAT_EQ(0.8f, lamp.colour.y);
  // The light keeps the inverse of its radius: a radius of 4 gives 0.25.
  EXPECT_FLOAT_EQ(0.25f, lamp.inverseRange());

  ASSERT_EQ(1u, crate.attachments.size());
  EXPECT_EQ("bg_sparks", crate.attachments[0].name);
  EXPECT_EQ("sparks", crate.attachments[0].particle);
  EXPECT_EQ("hinge", crate.attachments[0].bone);
  ASSERT_EQ(1u, crate.actionItems.size());
  EXPECT_EQ("use_box", crate.actionItems[0].name);
  // The item's place and its spot are stored apart, 0.8 and 0.4, and are not added up to 1.2.
  EXPECT_FLOAT_EQ(0.8f, crate.actionItems[0].action2parent.t.z);
  EXPECT_FLOAT_EQ(0.4f, crate.actionItems[0].spot2action.z);
  EXPECT_EQ("sample_day", crate.property.lightRules[1]);
  EXPECT_EQ("", crate.property.lightRules[0]);
}

TEST_F(CrateModel, ItsXmlDescriptionIsTheStoredOne) {
  std::string xml;
  // The description needs the header alone. The body bytes are not passed in.
  ASSERT_TRUE(describeModelHeader(header, "crate", xml));
  const std::string expected =
      readHostFile(std::string(testSourceDir()) + "/tests/tools/data/crate_description.xml");
  // A file that can't be read comes back as an empty string, so this separates missing test data
  // from a real difference in the XML.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, xml);
}

TEST_F(CrateModel, MutatedHeadersDescribeOrFailCleanly) {
  StreamMutator mutator(9133);
  // The element count follows the property (its light-rule texts included).
  const size_t elementCountAt = 4 * 15 + 8 + 1 + 11 + 2 + 4;
  // The sum gives 86: 60 bytes for the first 15 words, 8 for the property magic and texture set,
  // 14 for the light rules and 4 for the rule count. If a field before the elements changes in
  // size, this check stops the test before the mutator gets a wrong offset.
  ASSERT_EQ(hex("03 00 00 00"), header.substr(elementCountAt, 4));
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = mutator.mutate(header, elementCountAt);
    std::string xml;
    // Refusing a damaged header is a valid outcome. When one is accepted, the text must at least
    // begin with the root tag.
    if (describeModelHeader(bytes, "crate", xml)) {
      EXPECT_EQ(0u, xml.find("<model-header")) << xml;
    }
  }
}

TEST(ContentgenModelCommand, WritesTheModelFilesAndDescribesThem) {
  TempDir dir;
  LogCapture log;
  CommandRun made = runContentgen({"model", crateSourcePath(), dir.hostPath("out")});
  ASSERT_EQ(0, made.code) << made.err;
  EXPECT_NE(std::string::npos, made.out.find("3 elements, 1 lights, 1 attachments, 1 action items"));
  // Without --name the files are called after the source, so crate.txt gives crate.mh4 and
  // crate.mx4.
  const std::string header = readHostFile(dir.hostPath("out/crate.mh4"));
  EXPECT_EQ(0u, header.find(hex("97 00 84 fa")));
  EXPECT_FALSE(readHostFile(dir.hostPath("out/crate.mx4")).empty());

  ASSERT_EQ(0, runContentgen({"model", crateSourcePath(), dir.host(), "--name", "box2"}).code);
  // Another name changes only the file names. The header bytes stay the same, so the model's name
  // is not stored in them.
  EXPECT_EQ(hexOf(header), hexOf(readHostFile(dir.hostPath("box2.mh4"))));

  CommandRun described = runContentgen({"describe", dir.hostPath("out/crate.mh4")});
  // The command must print exactly the text that describeModelHeader gives for the same crate, so
  // both tests share one stored XML file.
  ASSERT_EQ(0, described.code) << described.err;
  EXPECT_EQ(readHostFile(std::string(testSourceDir()) + "/tests/tools/data/crate_description.xml"),
            described.out);
}

TEST(ContentgenModelCommand, ExitCodesOfBadCommandLinesAndFiles) {
  TempDir dir;
  LogCapture log;
  dir.writeFile("bad.txt", "element box size 1 1 1\n");
  dir.writeFile("junk.mh4", "not a model header at all");
  dir.writeFile("empty.mh4", "");
  // Code 2 stands for a wrong command line, such as missing words, an unknown option or a bad
  // model name. Code 1 is for files that are missing or can't be used.
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* message;
  } cases[] = {
      {{"model"}, 2, "usage: contentgen model"},
      {{"model", "a.txt"}, 2, "usage: contentgen model"},
      {{"model", "a.txt", "out", "--label", "x"}, 2, "usage: contentgen model"},
      {{"model", "a.txt", "out", "--name", ""}, 2, "a model name has 1 to 127 characters"},
      {{"model", "a.txt", "out", "--name", "a/b"}, 2, "no path separator"},
      {{"model", dir.hostPath("missing.txt"), dir.host()}, 1, "can't read ["},
      {{"model", dir.hostPath("bad.txt"), dir.host()}, 1, "bad.txt line 1: element [box] needs a texture"},
      {{"describe"}, 2, "usage: contentgen describe FILE.mh4"},
      {{"describe", "a.mh4", "b.mh4"}, 2, "usage: contentgen describe"},
      {{"describe", dir.hostPath("missing.mh4")}, 1, "can't read ["},
      {{"describe", dir.hostPath("junk.mh4")}, 1, "junk.mh4] is not a readable model header"},
      {{"describe", dir.hostPath("empty.mh4")}, 1, "is not a readable model header"},
  };
  for (const Case& c : cases) {
    CommandRun result = runContentgen(c.words);
    EXPECT_EQ(c.code, result.code) << c.words[0] << " " << c.message;
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    // Errors go to the error stream only, so a caller that redirects the output gets nothing from
    // a failed run.
    EXPECT_EQ("", result.out);
  }
  // The output would have been called bad.mh4 after its source. A missing file reads as empty
  // here.
  EXPECT_TRUE(readHostFile(dir.hostPath("bad.mh4")).empty()) << "nothing written for a bad description";
}

TEST(SampleContent, TheArtPackageHoldsTheSampleCrate) {
  const std::string art = std::string(testBinaryDir()) + "/runtime/bin/art.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(art, out, err)) << err.str();
  const std::string text = out.str();
  // The blanks around each word make the match exact, so a longer entry that merely begins with
  // "crate" does not count.
  for (const char* line : {"section .mh4 ", "section .mx4 ", "  crate offset "}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}
