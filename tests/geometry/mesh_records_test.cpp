// The mesh records of the model files: golden bytes of a small mesh in
// header and data mode, round trips, the checks of counts, texts, parts and
// baked animations against damaged files, and a mutation loop over both
// modes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/memory_stream.h"
#include "geometry/mesh_records.h"
#include "geometry/zelk_mesh.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Shifting by 8 * i puts the lowest byte first whatever the host's own byte order, so 0x11223344
// becomes 44 33 22 11, as the record bytes hold it.
std::string u32le(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// The bytes with the u32 at `offset` replaced.
std::string patched(std::string bytes, size_t offset, uint32_t v) {
  // Exactly four bytes go out and four come in, so the length and every later offset stay valid.
  // The string is a copy, so the shared constants are never changed.
  bytes.replace(offset, 4, u32le(v));
  return bytes;
}

// Little-endian floats 0.0 and 1.0. kZero's bytes are also those of the integer 0.
const std::string kZero = hex("00 00 00 00");
const std::string kOne = hex("00 00 80 3f");
// Axis rows then translation.
const std::string kIdentityMatrix =
    kOne + kZero + kZero + kZero + kOne + kZero + kZero + kZero + kOne + kZero + kZero + kZero;

// A reset material header: type 3, grey colours, shader value and opacity
// 1, state column 1, word 96 set to 1.
const std::string kMaterialHeader =
    hex("03 00 00 00  00 00 00 00  00 00 00 00") +
    hex("00 00 00 3f  00 00 00 3f  00 00 00 3f  00 00 00 3f  00 00 00 3f  00 00 00 3f") +
    hex("00 00 80 3f  00 00 00 00  00 00 00 00  00 00 80 3f  00 00 00 00") +
    hex("01 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00") +
    hex("00 00 00 00  00 00 00 00") + hex("00 00 00 00  00 00 00 00  00 00 00 00") +
    hex("01 00 00 00") + hex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");

// One part on stream 0 (carried word 0x11223344, 4 vertices, indices 0..5,
// 2 triangles), its box (half sizes 1, 2, 0.5; moved 4 along x; bone 0); the
// identity mesh and skin transforms; the mesh box (2, 2, 2; no bone); one
// bone "root" at palette slot 1 with extra word 7; no morph channels.
const std::string kHeaderBytes =
    hex("05 65 83 73") + hex("01 00 00 00") +
    hex("00 00 00 00  44 33 22 11  04 00 00 00  00 00 00 00  06 00 00 00  02 00 00 00") +
    kMaterialHeader + hex("00 00 00 00") +
    hex("00 00 80 3f  00 00 00 40  00 00 00 3f") + kOne + kZero + kZero + kZero + kOne + kZero +
    kZero + kZero + kOne + hex("00 00 80 40") + kZero + kZero + hex("00 00 00 00") +
    kIdentityMatrix + kIdentityMatrix + hex("00 00 00 40  00 00 00 40  00 00 00 40") +
    kIdentityMatrix + hex("ff ff ff ff") + hex("01 00 00 00") + hex("04 00") + "root" +
    hex("01 00 00 00") + kIdentityMatrix + kIdentityMatrix + hex("07 00 00 00") +
    std::string(36, '\0') + hex("00 00 00 00");
// Offsets into kHeaderBytes.
constexpr size_t kPartCountAt = 4;
// A part record takes 208 bytes: 24 of range, 120 of material and 64 of box. The range words lie
// at +0 stream, +8 vertex count, +12 first index, +16 index count and +20 triangle count, and the
// damage tables below patch them by these distances.
constexpr size_t kPartAt = 8;
// 8 + 208 for the part, 96 for the two mesh matrices and 64 for the mesh box give 376. A change to
// any of these records moves this offset and the ones after it.
constexpr size_t kBoneCountAt = 376;
// The bone count's 4 bytes and one bone of 146 (2 + 4 for the name, 4 for the slot, 96 for two
// matrices, 40 of extra words) follow 376, which gives 526.
constexpr size_t kMorphCountAt = 526;

// One stream of layout 0 (position, uv; 20 bytes) with four vertices of a
// unit square, and six indices.
const std::string kDataBytes =
    hex("05 65 83 73") + hex("01 00 00 00") + hex("12 a0 ef 89  00 00 00 00  04 00 00 00") +
    kZero + kZero + kZero + kZero + kZero + kOne + kZero + kZero + kOne + kZero + kZero + kOne +
    kZero + kZero + kOne + kOne + kOne + kZero + kOne + kOne + hex("06 00 00 00") +
    hex("00 00 00 00  01 00 00 00  02 00 00 00  02 00 00 00  01 00 00 00  03 00 00 00");
// Magic and stream count take 8 bytes, the stream's own header 12, and four vertices of 20 bytes
// 80. The first index is then at +4 and the sixth at +24.
constexpr size_t kIndexCountAt = 8 + 12 + 80;

// Returns the number of bytes read, or a negative value on failure. A data read checks the parts
// already in the mesh, so a test reads a header into the same mesh first. The two names turn up in
// the logged errors as [crate.box].
int32_t readMesh(ZelkMesh& mesh, const std::string& bytes, bool headerMode, bool baked = false,
                 const char* model = "crate", const char* element = "box") {
  MemoryStream in;
  fillStream(in, bytes);
  return readZelkMesh(mesh, in, headerMode, baked, model, element);
}

// The mesh is not const because writing can change it: header mode fills in the triangle counts of
// the parts.
std::string writeBytes(ZelkMesh& mesh, bool headerMode, bool baked = false) {
  MemoryStream out;
  EXPECT_GE(writeZelkMesh(mesh, out, headerMode, baked), 0);
  return streamBytes(out);
}

// A baked animation record: rate 30, then the frame and matrix counts and
// that many identity matrices.
std::string bakedBytes(uint32_t frames, uint32_t matrices, uint32_t stored) {
  // `matrices` is the count the record claims and `stored` the number that really follow, so a
  // test can build a block that promises more than it holds. The block is 12 bytes plus 48 for
  // each stored matrix.
  std::string bytes = hex("00 00 f0 41") + u32le(frames) + u32le(matrices);
  for (uint32_t i = 0; i < stored; ++i) bytes += kIdentityMatrix;
  return bytes;
}

}  // namespace

// Builds by hand the mesh that kHeaderBytes describes and compares the written bytes with it, so a
// field moved in the writer shows up even if the reader moved along with it.
TEST(MeshRecords, HeaderModeWritesTheFieldTable) {
  ZelkMesh mesh;
  auto part = std::make_unique<MeshPart>();
  part->range = MeshPartRange{0, 0x11223344u, 4, 0, 6, 0};  // triangles come from the index count
  part->box.halfSize = Vector3(1.0f, 2.0f, 0.5f);
  part->box.transform = Matrix34(1.0f);
  part->box.transform.t = Vector3(4.0f, 0.0f, 0.0f);
  part->box.boneIndex = 0;
  mesh.parts.push_back(std::move(part));
  mesh.box.halfSize = Vector3(2.0f, 2.0f, 2.0f);
  mesh.box.transform = Matrix34(1.0f);
  mesh.box.boneIndex = -1;
  MeshBone bone;
  bone.name = "root";
  bone.paletteSlot = 1;
  bone.offset = Matrix34(1.0f);
  bone.bind = Matrix34(1.0f);
  bone.extra[0] = 7;
  mesh.bones.push_back(bone);

  std::string written = writeBytes(mesh, true);
  // Compared as hex text so that a mismatch prints readable bytes.
  EXPECT_EQ(hexOf(kHeaderBytes), hexOf(written));
  // The part was given 0 triangles; the writer stores 6 / 3 = 2 in the mesh itself as well as in
  // the bytes.
  EXPECT_EQ(2u, mesh.parts[0]->range.triangleCount);
}

TEST(MeshRecords, HeaderModeReadsAndRoundTrips) {
  ZelkMesh mesh;
  // Stale state from an earlier load: both flags must be gone after a good header read without a
  // baked block.
  mesh.flags = ZelkMesh::kEmptyOrBad | ZelkMesh::kBakedAnimation;
  mesh.indices = {9, 9, 9};  // released by the header read
  ASSERT_EQ(int32_t(kHeaderBytes.size()), readMesh(mesh, kHeaderBytes, true));
  EXPECT_FALSE(mesh.emptyOrBad());
  EXPECT_EQ(0u, mesh.flags & ZelkMesh::kBakedAnimation);
  EXPECT_TRUE(mesh.indices.empty());
  ASSERT_EQ(1, mesh.partCount());
  const MeshPart& part = *mesh.parts[0];
  EXPECT_EQ(0x11223344u, part.range.carried);
  EXPECT_EQ(2u, part.range.triangleCount);
  EXPECT_EQ(3u, part.material.header.type);
  EXPECT_FALSE(part.material.sources[0].enabled);
  EXPECT_EQ(4.0f, part.box.transform.t.x);
  EXPECT_EQ(-1, mesh.box.boneIndex);
  ASSERT_EQ(1u, mesh.bones.size());
  EXPECT_EQ("root", mesh.bones[0].name);
  // The stored slot counts from one: slot 1 is palette index 0.
  EXPECT_EQ(0, mesh.bones[0].palette());
  EXPECT_EQ(7u, mesh.bones[0].extra[0]);
  // Identical bytes show that words such as the carried one and the bone's extra words survive a
  // read and a write unchanged.
  EXPECT_EQ(hexOf(kHeaderBytes), hexOf(writeBytes(mesh, true)));
}

TEST(MeshRecords, DataModeReadsAndRoundTrips) {
  ZelkMesh mesh;
  // The header comes first because the data read checks its indices against the parts the header
  // left in the mesh.
  ASSERT_GT(readMesh(mesh, kHeaderBytes, true), 0);
  ASSERT_EQ(int32_t(kDataBytes.size()), readMesh(mesh, kDataBytes, false));
  EXPECT_TRUE(mesh.dataLoaded());
  ASSERT_EQ(1, mesh.streamCount());
  EXPECT_EQ(4, mesh.streams[0]->vertexCount());
  Vector3 corner;
  mesh.streams[0]->getPosition(3, corner);
  EXPECT_EQ(Vector3(1.0f, 1.0f, 0.0f), corner);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), mesh.indices);
  EXPECT_EQ(hexOf(kDataBytes), hexOf(writeBytes(mesh, false)));

  // A second read keeps the stream object and reads into it in place.
  const ZelkMeshStream* kept = mesh.streams[0].get();
  ASSERT_EQ(int32_t(kDataBytes.size()), readMesh(mesh, kDataBytes, false));
  EXPECT_EQ(kept, mesh.streams[0].get());
}

TEST(MeshRecords, ZeroPartMeshIsEmpty) {
  // Cutting at 8 + 208 = 216 drops the whole part record, so the mesh transforms follow directly
  // on a part count of 0.
  std::string bytes = hex("05 65 83 73  00 00 00 00") + kHeaderBytes.substr(kPartAt + 208);
  ZelkMesh mesh;
  // Having no parts is not a read error: all bytes are consumed, and only the flag tells that
  // there is nothing to draw.
  ASSERT_EQ(int32_t(bytes.size()), readMesh(mesh, bytes, true));
  EXPECT_EQ(0, mesh.partCount());
  EXPECT_TRUE(mesh.emptyOrBad());
  EXPECT_EQ(hexOf(bytes), hexOf(writeBytes(mesh, true)));
}

// Each case breaks one count, the magic or the length. A count must be held against the bytes left
// before it is used: 0x10000000 bones of at least 142 bytes each come to more than 32 bits can
// hold.
TEST(MeshRecords, DamagedHeadersFail) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"wrong magic", patched(kHeaderBytes, 0, 0x73836506u)},
      {"part count past the bytes", patched(kHeaderBytes, kPartCountAt, 0xFFFFFFFFu)},
      {"two parts, bytes for one", patched(kHeaderBytes, kPartCountAt, 2)},
      {"bone count past the bytes", patched(kHeaderBytes, kBoneCountAt, 0x10000000u)},
      {"negative morph count", patched(kHeaderBytes, kMorphCountAt, 0xFFFFFFFFu)},
      {"morph channels with no list to take them", patched(kHeaderBytes, kMorphCountAt, 1)},
      {"cut in the bone", kHeaderBytes.substr(0, kBoneCountAt + 20)},
      {"cut before the morph count", kHeaderBytes.substr(0, kMorphCountAt)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh mesh for each case, so nothing a failed read left behind can affect the next one.
    ZelkMesh mesh;
    EXPECT_LT(readMesh(mesh, c.bytes, true), 0);
  }
}

// The matrix count must equal bones times frames: one bone and two frames need exactly 2. In the
// case with 0x10000000 for both counts that rule holds, so only the byte check can refuse it;
// 0x10000000 * 48 is 0x300000000, whose low 32 bits are 0, so the size must not be worked out in
// 32 bits.
TEST(MeshRecords, BakedAnimationMustHoldBonesTimesFrames) {
  struct Case {
    const char* name;
    std::string baked;
    bool ok;
  } cases[] = {
      {"one bone, two frames", bakedBytes(2, 2, 2), true},
      {"matrices without frames", bakedBytes(0, 1, 1), false},
      {"fewer matrices than bones x frames", bakedBytes(2, 1, 1), false},
      {"more matrices than bones x frames", bakedBytes(2, 3, 3), false},
      {"matrix count past the bytes", bakedBytes(0x10000000u, 0x10000000u, 1), false},
      {"matrices cut short", bakedBytes(2, 2, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelkMesh mesh;
    std::string bytes = kHeaderBytes + c.baked;
    int32_t result = readMesh(mesh, bytes, true, true);
    if (!c.ok) {
      EXPECT_LT(result, 0);
      // A refused block leaves no matrices behind, not even those that were read before the bytes
      // ran out.
      EXPECT_TRUE(mesh.baked.matrices.empty());
      continue;
    }
    EXPECT_EQ(int32_t(bytes.size()), result);
    EXPECT_NE(0u, mesh.flags & ZelkMesh::kBakedAnimation);
    EXPECT_EQ(2u, mesh.baked.frames);
    EXPECT_EQ(30.0f, mesh.baked.rate);
    EXPECT_EQ(hexOf(bytes), hexOf(writeBytes(mesh, true, true)));
  }
}

// Every level of detail of a baked element stores the block; one without an
// animation stores it empty and is not marked baked.
TEST(MeshRecords, EmptyBakedBlockReadsAsNoAnimation) {
  ZelkMesh mesh;
  // Zero matrices for one bone and zero frames meets the count rule, 1 * 0 = 0, so the 12 bytes
  // are valid.
  std::string bytes = kHeaderBytes + bakedBytes(0, 0, 0);
  EXPECT_EQ(int32_t(bytes.size()), readMesh(mesh, bytes, true, true));
  EXPECT_EQ(0u, mesh.flags & ZelkMesh::kBakedAnimation);
  EXPECT_EQ(hexOf(bytes), hexOf(writeBytes(mesh, true, true)));
}

// The length 82 00 is 130. The reader keeps 127 characters but must consume all 130, or the
// palette slot would be read from the middle of the name instead of giving 3.
TEST(MeshRecords, LongBoneNamesAreCutAndTheRecordStaysInLine) {
  const std::string name(130, 'b');
  std::string bytes = hex("82 00") + name + hex("03 00 00 00") + kIdentityMatrix + kIdentityMatrix +
                      std::string(40, '\0');
  MemoryStream in;
  fillStream(in, bytes);
  MeshBone bone;
  EXPECT_EQ(int32_t(bytes.size()), readMeshBone(bone, in));
  EXPECT_EQ(name.substr(0, 127), bone.name);
  EXPECT_EQ(3u, bone.paletteSlot);

  MemoryStream out;
  // The cut name is written with its new length, so the record shrinks from 272 bytes to 269.
  EXPECT_EQ(2 + 127 + 4 + 96 + 40, writeMeshBone(bone, out));
}

// Failures come in two kinds. Wrong magic and counts or lists that outrun the bytes fail silently;
// contents that do not fit together are logged and mark the mesh bad. The start 0xFFFFFFFC plus 6
// indices wraps to 2 in 32 bits, which would look like a range inside the six-entry list, so the
// sum must not be trusted in that width.
TEST(MeshRecords, DamagedDataFails) {
  struct Case {
    const char* name;
    std::string header;
    std::string data;
    const char* message;  // a part of the logged error, or null for none
  } cases[] = {
      {"wrong magic", kHeaderBytes, patched(kDataBytes, 0, 0), nullptr},
      {"stream count past the bytes", kHeaderBytes, patched(kDataBytes, 4, 0x01000000u), nullptr},
      {"index count past the bytes", kHeaderBytes, patched(kDataBytes, kIndexCountAt, 0x01000000u),
       nullptr},
      {"indices cut short", kHeaderBytes, kDataBytes.substr(0, kDataBytes.size() - 2), nullptr},
      {"index at 65536", kHeaderBytes, patched(kDataBytes, kIndexCountAt + 4, 65536),
       "Mesh [crate.box]: index 0 (65536)"},
      {"index at the stream's vertex count", kHeaderBytes,
       patched(kDataBytes, kIndexCountAt + 24, 4), "Mesh [crate.box]: part 0"},
      {"part on a missing stream", patched(kHeaderBytes, kPartAt, 1), kDataBytes,
       "Mesh [crate.box]: part 0 lies outside its stream 1"},
      {"part past the index list", patched(kHeaderBytes, kPartAt + 16, 9), kDataBytes,
       "Mesh [crate.box]: part 0"},
      {"part starting past the index list", patched(kHeaderBytes, kPartAt + 12, 0xFFFFFFFCu),
       kDataBytes, "Mesh [crate.box]: part 0"},
      {"part with more vertices than its stream", patched(kHeaderBytes, kPartAt + 8, 5), kDataBytes,
       "Mesh [crate.box]: part 0"},
      {"part with more triangles than indices", patched(kHeaderBytes, kPartAt + 20, 3), kDataBytes,
       "Mesh [crate.box]: part 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelkMesh mesh;
    // The patched headers still read well: a part is not held against streams and indices until
    // the data arrives.
    ASSERT_GT(readMesh(mesh, c.header, true), 0);
    // Captured only from here on, so the header read adds nothing to the messages checked.
    LogCapture log;
    EXPECT_LT(readMesh(mesh, c.data, false), 0);
    EXPECT_FALSE(mesh.dataLoaded());
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message)) << ::testing::PrintToString(log.texts());
      EXPECT_TRUE(mesh.emptyOrBad());
    } else {
      EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
    }
  }
}

// A vertex float or a matrix (bone, transform) that is not a number or lies
// beyond the limit fails the data read with the line that names it; a value
// at the limit reads.
TEST(MeshRecords, ValuesOutOfReachFailTheData) {
  // A NaN compares false with everything, so a test for "greater than the limit" alone would let
  // it through.
  const uint32_t nan = 0x7FC00000u, minusInfinity = 0xFF800000u;
  const uint32_t huge = 0x7149F2CAu;     // 1e30
  const uint32_t beyond = 0x49F42400u;   // 2e6
  const uint32_t atLimit = 0x49742400u;  // 1e6
  // Offsets: vertex v's position at 20 + 20 v, its uv at 32 + 20 v; the
  // mesh transform at 216, the skin base at 264; the bone's offset matrix
  // at 390 and its bind matrix at 438, each with its translation 36 on.
  struct Case {
    const char* name;
    std::string header;
    std::string data;
    const char* message;  // null: the read succeeds
  } cases[] = {
      {"a position not a number", kHeaderBytes, patched(kDataBytes, 40, nan),
       "Mesh [crate.box]: stream 0 vertex 1 holds a value out of reach"},
      {"a huge uv", kHeaderBytes, patched(kDataBytes, 32 + 40 + 4, huge),
       "Mesh [crate.box]: stream 0 vertex 2 holds a value out of reach"},
      {"an infinite position", kHeaderBytes, patched(kDataBytes, 80 + 4, minusInfinity),
       "Mesh [crate.box]: stream 0 vertex 3 holds a value out of reach"},
      {"a bone offset not a number", patched(kHeaderBytes, 390 + 36 + 4, nan), kDataBytes,
       "Mesh [crate.box]: bone [root] has a matrix out of reach"},
      {"a bone bound far away", patched(kHeaderBytes, 438 + 36, huge), kDataBytes,
       "Mesh [crate.box]: bone [root] has a matrix out of reach"},
      {"a transform beyond the limit", patched(kHeaderBytes, 216 + 36 + 8, beyond), kDataBytes,
       "Mesh [crate.box]: its transform is out of reach"},
      {"a skin base not a number", patched(kHeaderBytes, 264, nan), kDataBytes,
       "Mesh [crate.box]: its transform is out of reach"},
      {"a position at the limit", kHeaderBytes, patched(kDataBytes, 40, atLimit), nullptr},
      {"a transform at the limit", patched(kHeaderBytes, 216 + 36 + 8, atLimit), kDataBytes,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelkMesh mesh;
    // Header mode accepts matrices out of reach; they are refused when the data is read.
    ASSERT_GT(readMesh(mesh, c.header, true), 0);
    LogCapture log;
    const int32_t read = readMesh(mesh, c.data, false);
    if (!c.message) {
      EXPECT_EQ(int32_t(c.data.size()), read);
      EXPECT_TRUE(mesh.dataLoaded());
      EXPECT_TRUE(log.messages().empty()) << ::testing::PrintToString(log.texts());
      continue;
    }
    EXPECT_LT(read, 0);
    EXPECT_FALSE(mesh.dataLoaded());
    EXPECT_TRUE(mesh.emptyOrBad());
    // Exactly one line is expected, so the same fault must not be reported twice.
    EXPECT_EQ(1, log.count(c.message)) << ::testing::PrintToString(log.texts());
  }
  // Ties the bit patterns above to the constant: if the limit changes, atLimit and beyond must
  // change too.
  EXPECT_EQ(1e6f, kMeshValueLimit);
}

// A baked animation's matrices are held to the same limit.
TEST(MeshRecords, ABakedMatrixOutOfReachFailsTheData) {
  std::string baked = bakedBytes(2, 2, 2);
  // 12 bytes of rate and counts, one matrix of 48 and nine axis floats of the next lead to byte
  // 96.
  baked.replace(12 + 48 + 36, 4, u32le(0x7FC00000u));  // the second matrix's translation x
  const std::string header = kHeaderBytes + baked;
  ZelkMesh mesh;
  ASSERT_GT(readMesh(mesh, header, true, true), 0);
  ASSERT_EQ(2u, mesh.baked.matrices.size());
  LogCapture log;
  // kDataBytes carries no baked block; the matrices checked here are the ones the header read left
  // in the mesh.
  EXPECT_LT(readMesh(mesh, kDataBytes, false, true), 0);
  EXPECT_EQ(1, log.count("Mesh [crate.box]: its baked animation has a matrix out of reach"))
      << ::testing::PrintToString(log.texts());
}

TEST(MeshRecords, UnnamedMeshesAreNamedByWhatIsKnown) {
  ZelkMesh mesh;
  // Stream 1 does not exist in the data, which provokes an error line that has to name the mesh.
  ASSERT_GT(readMesh(mesh, patched(kHeaderBytes, kPartAt, 1), true), 0);
  LogCapture log;
  // A null model is printed as NULL and a null element as nothing, hence [NULL.].
  EXPECT_EQ(-1, readMesh(mesh, kDataBytes, false, false, nullptr, nullptr));
  EXPECT_TRUE(log.contains("Mesh [NULL.]: part 0")) << ::testing::PrintToString(log.texts());
}

TEST(MeshRecords, StreamOfAnotherLayoutFailsInPlace) {
  ZelkMesh mesh;
  ASSERT_GT(readMesh(mesh, kHeaderBytes, true), 0);
  // The mesh already holds a stream of layout 4 while the bytes carry layout 0. An existing stream
  // is read in place and not replaced, so the read fails and the old stream stays.
  mesh.streams.push_back(createMeshStream(4, 0));
  EXPECT_EQ(-1, readMesh(mesh, kDataBytes, false));
  EXPECT_FALSE(mesh.dataLoaded());
  ASSERT_EQ(1, mesh.streamCount());
  EXPECT_EQ(4, mesh.streams[0]->layoutId());
}

TEST(MeshRecords, MutatedRecordsFailCleanlyOrFitTheirBuffers) {
  // A fixed seed makes mt19937 give the same sequence on every run, so a failing run can be
  // repeated.
  std::mt19937 random(2811);
  for (int run = 0; run < 600; ++run) {
    const bool headerMode = run % 2 == 0;
    // Header runs carry a baked block too, which is why headerMode is also passed as the baked
    // argument below.
    std::string bytes = headerMode ? kHeaderBytes + bakedBytes(2, 2, 2) : kDataBytes;
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) bytes[random() % bytes.size()] = char(random() & 0xFF);
    // About one run in four is also cut to a shorter length, possibly to nothing.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());

    ZelkMesh mesh;
    // An undamaged header goes in first, so a data run has a real part to check against and a
    // header run reads over a filled mesh.
    ASSERT_GT(readMesh(mesh, kHeaderBytes, true), 0);
    LogCapture log;
    const int32_t result = readMesh(mesh, bytes, headerMode, headerMode);
    ASSERT_LE(result, int32_t(bytes.size()));
    // A refusal is a valid outcome, and an accepted header has no indices to check.
    if (result < 0 || headerMode) continue;
    // A data read that succeeds leaves every index inside the one stream.
    ASSERT_EQ(1, mesh.streamCount());
    for (uint32_t index : mesh.indices) ASSERT_LT(index, 65536u);
    for (const auto& part : mesh.parts) {
      for (uint32_t i = 0; i < part->range.indexCount; ++i) {
        // The part comes from the undamaged header, so it covers entries 0 to 5. at() throws if
        // the list is shorter, which fails the test instead of reading past the end.
        ASSERT_LT(mesh.indices.at(part->range.firstIndex + i), uint32_t(mesh.streams[0]->vertexCount()));
      }
    }
  }
}
