// The model files: the ".mh4" header and the default kind's body in both
// modes, checked against bytes written from the field tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_model.h"
#include "tests/geometry/mesh_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// 48 bytes: three unit rows, then a translation of zero.
const std::string kIdentityTransform = hex(
    "00 00 80 3f 00 00 00 00 00 00 00 00  00 00 00 00 00 00 80 3f 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 80 3f  00 00 00 00 00 00 00 00 00 00 00 00");

// A new mesh in header mode: magic, no parts, the two transforms (identity),
// a box (zero half sizes and transform, no bone), no bones, no morph
// channels.
const std::string kEmptyMeshHeader = hex("05 65 83 73 00 00 00 00") + kIdentityTransform +
                                     kIdentityTransform + std::string(60, '\0') +
                                     hex("ff ff ff ff") + hex("00 00 00 00 00 00 00 00");
// The same mesh in data mode: magic, no streams, no indices.
const std::string kEmptyMeshData = hex("05 65 83 73 00 00 00 00 00 00 00 00");

// A model must be released before it is deleted, and tests may leave early on a failed ASSERT, so
// the pointer type does both. unique_ptr does not call this for null.
struct ModelDeleter {
  void operator()(ZelkModel* model) const {
    model->release();
    delete model;
  }
};
using ModelPtr = std::unique_ptr<ZelkModel, ModelDeleter>;

// Reads a whole header and takes ownership of the model it creates. A failed read gives an empty
// pointer; the byte count or the negative error goes to result if the caller passes one.
ModelPtr readHeader(const std::string& bytes, int32_t* result = nullptr) {
  MemoryStream in;
  fillStream(in, bytes);
  ZelkModel* model = nullptr;
  const int32_t read = readModelHeader("crate", in, model);
  if (result) *result = read;
  return ModelPtr(model);
}

// Gives the complete header, including the magic and kind that writeModelHeader puts before the
// model's own part. A failed write marks the test as failed but still returns what was written.
std::string headerOf(ZelkModel& model) {
  MemoryStream out;
  EXPECT_GE(writeModelHeader(model, out), 0);
  return streamBytes(out);
}

// Body only: it has no prefix with magic or kind, so it can be read just into a model that already
// exists.
std::string dataOf(ZelkModel& model) {
  MemoryStream out;
  EXPECT_GE(model.write(out, false), 0);
  return streamBytes(out);
}

// The model has to come from the matching header, which sets up the elements this body fills.
// Returns the bytes taken, or a negative value on failure.
int32_t readData(ZelkModel& model, const std::string& bytes) {
  MemoryStream in;
  fillStream(in, bytes);
  return model.read(in, false, "crate");
}

// The cast is unchecked and holds only for models of kind 0, the kind the tests here create or
// read back before calling it.
ZelkModelDefault& asDefault(ZelkModel& model) { return static_cast<ZelkModelDefault&>(model); }

// A model whose one element has a skinned mesh at LOD 0 with one part over
// one stream; the other LODs are empty.
ModelPtr makeModel() {
  ModelPtr model(new ZelkModelDefault());
  ZelkModelDefault& m = asDefault(*model);
  m.headerWord = 7;
  m.property.lightRules[1] = "sample_day";
  auto element = std::make_unique<ModelElementData>();
  element->name = "box";
  // Without kExtras the extras would not be part of the data, and the value set below could not be
  // checked after a round trip.
  element->flags = ModelElementData::kCastsShadow | ModelElementData::kExtras;
  element->extras[1] = 0xBEEF;
  std::unique_ptr<ZelkMesh> mesh = MeshDeviceTest::makeMesh({{0, 4, 0, 6}}, {4});
  ZelkMesh& lod0 = element->meshes[0];
  // The element holds its meshes by value, so the contents of the fixture's mesh are handed over
  // field by field; the fixture's object is dropped on return.
  lod0.streams = std::move(mesh->streams);
  lod0.indices = mesh->indices;
  lod0.parts = std::move(mesh->parts);
  lod0.box.halfSize = Vector3(1.0f, 2.0f, 3.0f);
  lod0.bones.resize(2);
  // The first bone is not "root", which makes the writer set kNoRootBone on the element.
  lod0.bones[0].name = "hinge";
  lod0.bones[1].name = "root";
  m.elements.push_back(std::move(element));
  ParticleAttachment attachment;
  // These names are lower case because reading a written attachment back gives lower case;
  // capitals would not survive the round trip.
  attachment.name = "sparks";
  attachment.particle = "sparks";
  attachment.bone = "hinge";
  m.attachments.push_back(attachment);
  ModelActionItemData item;
  item.name = "use_box";
  m.actionItems.push_back(item);
  return model;
}

}  // namespace

TEST(ModelFiles, EmptyModelHeaderFollowsTheFieldTable) {
  ModelPtr model(new ZelkModelDefault());
  ZelkModelDefault& m = asDefault(*model);
  m.headerWord = 0x11223344u;
  // The last three of the twelve floats in the block are the source position, which is read back
  // below as (1, 2, 3).
  m.headerBlock[9] = 1.0f;
  m.headerBlock[10] = 2.0f;
  m.headerBlock[11] = 3.0f;
  m.property.textureSet = 2;
  m.property.lightRules[1] = "sun";
  const std::string expected =
      hex("97 00 84 fa  00 00 00 00  44 33 22 11") + std::string(36, '\0') +
      hex("00 00 80 3f  00 00 00 40  00 00 40 40") +
      // property: magic, texture set, morning "", day "sun", evening, nighttime, no rules
      hex("05 fa 3f 98  02 00 00 00  00 03") + "sun" + hex("00 00  00 00 00 00") +
      // no elements, no lights, no attachments, no action items
      hex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");
  // The prefix takes 60 bytes (magic, kind, header word and 48 of block), the property 19 and the
  // four counts 16, so 95 in all. Light rule texts have a one-byte length, so "sun" is stored as
  // 03 and three letters.
  EXPECT_EQ(hexOf(expected), hexOf(headerOf(m)));

  int32_t result = 0;
  ModelPtr back = readHeader(expected, &result);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(int32_t(expected.size()), result);
  EXPECT_EQ(0u, back->modelKind());
  EXPECT_EQ(0x11223344u, back->headerWord);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), back->sourcePosition());
  EXPECT_EQ("sun", asDefault(*back).property.lightRules[1]);
  // The body of an empty model holds only the action-item count.
  EXPECT_EQ(4, readData(*back, hex("00 00 00 00")));
  EXPECT_EQ(hexOf(hex("00 00 00 00")), hexOf(dataOf(*back)));
}

TEST(ModelFiles, HeadersThatGiveNoModel) {
  // The header word and the block, so that a magic and kind followed by this make a full prefix
  // with nothing behind it. The "no body" case therefore fails only where the property should
  // begin.
  const std::string body = hex("00 00 00 00") + std::string(48, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"wrong magic", hex("96 00 84 fa 00 00 00 00") + body, nullptr},
      {"kind 3", hex("97 00 84 fa 03 00 00 00") + body, nullptr},
      {"sprite kind without its body", hex("97 00 84 fa 01 00 00 00") + body, nullptr},
      {"grid kind", hex("97 00 84 fa 02 00 00 00") + body, "Model kind 2 (grid)"},
      {"cut in the header block", hex("97 00 84 fa 00 00 00 00 00 00 00 00 00 00"), nullptr},
      {"no body", hex("97 00 84 fa 00 00 00 00") + body, nullptr},
  };
  // The cut case has 14 bytes and ends two bytes into the block. Kind 2 differs from kind 3 in
  // that it is named in the log; a null text means that the log is not checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    int32_t result = 0;
    ModelPtr model = readHeader(c.bytes, &result);
    EXPECT_LT(result, 0);
    // On failure no half-read model is handed out, so the caller has nothing to free.
    EXPECT_EQ(nullptr, model);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    }
  }
}

TEST(ModelFiles, HiddenElementIsStoredWithoutItsSuffix) {
  ModelElementData element;
  // The suffix is turned into a flag: "door" is stored with a length of 4, and flags 3 join
  // kHidden and kNoRootBone.
  element.name = "door_hide";
  MemoryStream out;
  ASSERT_GE(writeModelElement(element, out, true), 0);
  // Flags: hidden, and no LOD starts with a "root" bone.
  const std::string expected = hex("a8 0f 19 81 04") + "door" + hex("03 00 00 00") +
                               kEmptyMeshHeader + kEmptyMeshHeader + kEmptyMeshHeader;
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

  ModelElementData back;
  MemoryStream in;
  fillStream(in, expected);
  // 4 bytes of magic, 5 of name, 4 of flags and three empty meshes of 176 bytes each make 541.
  EXPECT_EQ(int32_t(expected.size()), readModelElement(back, in, true, "crate"));
  // The suffix is not put back on reading; from then on only the flag tells that the element is
  // hidden.
  EXPECT_EQ("door", back.name);
  EXPECT_EQ(ModelElementData::kHidden, back.flags & ModelElementData::kHidden);
  for (const ZelkMesh& mesh : back.meshes) EXPECT_TRUE(mesh.emptyOrBad());

  // The data mode writes the same name, flags and extras around the meshes'
  // data records.
  ModelElementData lid;
  lid.name = "lid_hide";
  lid.flags = ModelElementData::kExtras;
  // Flags become 7, the 3 from above plus kExtras. The three extras follow the last mesh as 32-bit
  // values, so the 9 sits in the final four bytes.
  lid.extras[2] = 9;
  MemoryStream data;
  ASSERT_GE(writeModelElement(lid, data, false), 0);
  EXPECT_EQ(hexOf(hex("a8 0f 19 81 03") + "lid" + hex("07 00 00 00") + kEmptyMeshData +
                  kEmptyMeshData + kEmptyMeshData + hex("00 00 00 00 00 00 00 00 09 00 00 00")),
            hexOf(streamBytes(data)));
}

TEST(ModelFiles, ElementFlagsFollowTheMeshes) {
  struct Case {
    const char* name;
    std::vector<const char*> bones;
    bool baked;
    uint32_t flags;
  } cases[] = {
      {"root first in every LOD", {"root"}, false, 0},
      {"another bone first", {"arm", "root"}, false, ModelElementData::kNoRootBone},
      {"baked animation", {"root"}, true, ModelElementData::kBakedAnimation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelElementData element;
    element.name = "lid";
    // Starting with the flag set shows that the writer also clears it: the case with "root" first
    // must end with 0.
    element.flags = ModelElementData::kNoRootBone;  // recomputed by the writer
    for (ZelkMesh& mesh : element.meshes) {
      for (const char* bone : c.bones) {
        mesh.bones.emplace_back();
        mesh.bones.back().name = bone;
      }
    }
    // Only LOD 0 gets an animation, with one matrix for each bone in its single frame.
    if (c.baked) {
      element.meshes[0].baked.frames = 1;
      element.meshes[0].baked.matrices.resize(c.bones.size());
    }
    MemoryStream out;
    ASSERT_GE(writeModelElement(element, out, true), 0);
    // Writing changes the element passed in: its flags are brought in line with its meshes, not
    // just the stored copy.
    EXPECT_EQ(c.flags, element.flags);
    ModelElementData back;
    MemoryStream in;
    fillStream(in, streamBytes(out));
    EXPECT_EQ(in.size(), readModelElement(back, in, true, "crate"));
    EXPECT_EQ(c.flags, back.flags);
    // After reading, the animation is marked on the mesh that has it; LOD 1 must not inherit the
    // mark from the element's flag.
    EXPECT_EQ(c.baked, (back.meshes[0].flags & ZelkMesh::kBakedAnimation) != 0);
    EXPECT_EQ(0u, back.meshes[1].flags & ZelkMesh::kBakedAnimation);
  }
}

TEST(ModelFiles, BothModesRoundTripByteExact) {
  ModelPtr model = makeModel();
  const std::string header = headerOf(*model);
  const std::string data = dataOf(*model);

  int32_t result = 0;
  // The header comes first because it creates the elements and their meshes; the data are then
  // read into those same objects.
  ModelPtr back = readHeader(header, &result);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(int32_t(header.size()), result);
  ZelkModelDefault& m = asDefault(*back);
  ASSERT_EQ(1u, m.elements.size());
  // After the header alone the mesh is described but has no vertices or indices; dataLoaded()
  // turns true only with the second read.
  EXPECT_FALSE(m.elements[0]->meshes[0].dataLoaded());
  EXPECT_EQ(int32_t(data.size()), readData(*back, data));
  const ZelkMesh& lod0 = m.elements[0]->meshes[0];
  EXPECT_TRUE(lod0.dataLoaded());
  EXPECT_EQ(1, lod0.streamCount());
  EXPECT_EQ(6u, lod0.indices.size());
  EXPECT_EQ(0xBEEFu, m.elements[0]->extras[1]);
  EXPECT_TRUE(m.elements[0]->meshes[2].emptyOrBad());

  // Writing what was read compares everything stored, including fields the checks above leave out.
  EXPECT_EQ(hexOf(header), hexOf(headerOf(*back)));
  EXPECT_EQ(hexOf(data), hexOf(dataOf(*back)));
}

TEST(ModelFiles, AttachmentNamesReadBackLowerCased) {
  ModelPtr model(new ZelkModelDefault());
  ParticleAttachment attachment;
  attachment.name = "Fire";
  attachment.particle = "Smoke";
  attachment.bone = "Hand";
  asDefault(*model).attachments.push_back(attachment);
  // Goes through a full write and read, so the test fixes the names a loaded model ends up with,
  // not the step that changes their case.
  ModelPtr back = readHeader(headerOf(*model));
  ASSERT_NE(nullptr, back);
  ASSERT_EQ(1u, asDefault(*back).attachments.size());
  const ParticleAttachment& read = asDefault(*back).attachments[0];
  EXPECT_EQ("fire", read.name);
  EXPECT_EQ("smoke", read.particle);
  EXPECT_EQ("hand", read.bone);
}

TEST(ModelFiles, BadLightRecordEmptiesTheLights) {
  ModelPtr model(new ZelkModelDefault());
  ZelkModelDefault& m = asDefault(*model);
  for (const char* name : {"lamp", "glow"}) {
    m.lights.emplace_back(createZelkLight(0));
    m.lights.back()->name = name;
  }
  std::string header = headerOf(*model);
  // The second light's magic.
  const size_t second = header.rfind(hex("77 da 90 ad"));
  ASSERT_NE(std::string::npos, second);
  // Changes the lowest byte of that magic from 0x77 to 0x78 and leaves the length of the record as
  // it was.
  header[second] = 0x78;
  MemoryStream in;
  fillStream(in, header.substr(64));
  ZelkModelDefault target;
  EXPECT_EQ(-1, target.read(in, true, "crate"));
  EXPECT_TRUE(target.lights.empty());
  // This model lives on the stack, without ModelPtr, so it has to be released by hand before it
  // goes out of scope.
  target.release();
}

TEST(ModelFiles, DataThatDoesNotMatchTheHeaderFails) {
  ModelPtr model = makeModel();
  const std::string header = headerOf(*model);
  const std::string data = dataOf(*model);
  // The action items end the data, and the record for "use_box" takes 83 bytes, so both cuts fall
  // inside it: 10 bytes reach into the last vector, 20 also into the one before. The magic case
  // changes a8, its first byte, to a9.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", data.substr(0, data.size() - 10)},
      {"element magic", hex("a9") + data.substr(1)},
      {"cut inside the action items", data.substr(0, data.size() - 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed read may leave a model partly filled, so each case starts with a new one from the
    // undamaged header.
    ModelPtr back = readHeader(header);
    ASSERT_NE(nullptr, back);
    EXPECT_LT(readData(*back, c.bytes), 0);
  }
}

// Damaged files end in a failure or a clean read, never outside the bytes.
TEST(ModelFiles, MutatedFilesFailCleanly) {
  ModelPtr model = makeModel();
  // The second light kind adds another record type to the header that gets damaged.
  asDefault(*model).lights.emplace_back(createZelkLight(1));
  const std::string header = headerOf(*model);
  const std::string data = dataOf(*model);
  // Catches the messages that damaged input causes, so that 300 rounds do not flood the test
  // output.
  LogCapture quiet;
  // The seed alone decides the damage, so a failing round can be run again by its number.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    StreamMutator mutator(seed);
    // The element count of the header: after the fixed part, the property's
    // magic, texture set, light rules ("sample_day" for the day) and rule
    // count.
    ModelPtr back = readHeader(mutator.mutate(header, 64 + 4 + 4 + 14 + 4));
    // The damaged body is read into a model from an intact header, so errors in the body are
    // reached even when the damaged header gives no model. Neither result is checked: a damaged
    // file may still be readable, and the round passes if both reads return.
    ModelPtr good = readHeader(header);
    ASSERT_NE(nullptr, good);
    // The body's first stream count: after the element's magic, name
    // "box" and flags, and the mesh magic.
    readData(*good, mutator.mutate(data, 4 + 4 + 4 + 4));
  }
}
