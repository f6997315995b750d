// Writing a memory stream to a file named by a path object: raw bytes or a
// compressed block, the path's folders made, an existing file replaced.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <string>
#include <vector>

#include "core/compressed_block.h"
#include "core/path_parts.h"
#include "tests/support/test_support.h"

namespace {

// Repeatable text that steps five letters at a time and shifts by one more after every seven
// characters: index 6 gives 'e' and index 7 gives 'k'.
std::string pathTestContent(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += char('a' + (i * 5 + i / 7) % 26);
  return text;
}

void pathTestFill(MemoryStream& stream, const std::string& content) {
  stream.write(content.data(), int32_t(content.size()));
  stream.seekTo(int32_t(content.size() / 2));  // the read position does not matter
}

// Reads four bytes, lowest first: 58 1B 00 00 gives 0x1B58, which is 7000. The cast to uint8_t
// comes before widening, or a byte above 7F would spread its sign into the higher bits.
uint32_t pathTestU32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

}  // namespace

TEST(MemoryStreamPath, RawWriteIsTheContentAloneAtAnyLevel) {
  struct Case {
    size_t length;
    int level;
  };
  // Without compression the level must have no effect, so the lengths are paired with different
  // levels, an empty stream among them.
  const Case cases[] = {{0, 9}, {1, 0}, {300, 9}, {300, -1}, {5000, 3}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string content = pathTestContent(c.length);
    MemoryStream stream;
    pathTestFill(stream, content);
    PathParts path(dir.enginePath("out.bin"));
    EXPECT_TRUE(stream.writeBlockToPath(path, false, c.level)) << c.length;
    EXPECT_EQ(readHostFile(dir.hostPath("out.bin")), content) << c.length << " " << c.level;
    EXPECT_EQ(stream.size(), int32_t(c.length));
  }
}

TEST(MemoryStreamPath, CompressedWriteIsAHeadAndTheZlibData) {
  for (size_t length : {size_t(0), size_t(40), size_t(7000)}) {
    TempDir dir;
    const std::string content = pathTestContent(length);
    MemoryStream stream;
    pathTestFill(stream, content);
    ASSERT_TRUE(stream.writeBlockToPath(PathParts(dir.enginePath("block.bin")), true, 9));
    const std::string file = readHostFile(dir.hostPath("block.bin"));
    // The head takes nine bytes: a 1, the packed size at offset 1 and the unpacked size at offset
    // 5. The zlib data starts at offset 9.
    ASSERT_GE(file.size(), 9u);
    EXPECT_EQ(file[0], 1);
    // The stream now holds the compressed bytes the head counts.
    EXPECT_EQ(pathTestU32(file, 1), uint32_t(stream.size()));
    EXPECT_EQ(file.size(), 9u + uint32_t(stream.size()));
    EXPECT_EQ(pathTestU32(file, 5), uint32_t(length));
    // One byte more than needed, so the empty content still has a real buffer and extra output
    // would change the length. uncompress reads the capacity from unpackedLength and stores the
    // actual size there.
    std::vector<Bytef> unpacked(length + 1);
    uLongf unpackedLength = uLongf(unpacked.size());
    ASSERT_EQ(uncompress(unpacked.data(), &unpackedLength,
                         reinterpret_cast<const Bytef*>(file.data() + 9), uLong(file.size() - 9)),
              Z_OK);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.begin() + long(unpackedLength)), content);
  }
}

TEST(MemoryStreamPath, JoinsComponentsMakesFoldersAndReplacesAFile) {
  TempDir dir;
  PathParts path(dir.engine());
  // Adds to the path built from the scratch folder; the next call adds two components at once,
  // giving one/two/three.bin.
  path.split("one");
  path.split("two\\three.bin");
  dir.writeFile("placeholder", "");
  MemoryStream first;
  pathTestFill(first, pathTestContent(900));
  ASSERT_TRUE(first.writeBlockToPath(path, false, 9));
  MemoryStream second;
  // Five bytes over 900: if the old file were not cut, its tail would follow "short".
  pathTestFill(second, "short");
  ASSERT_TRUE(second.writeBlockToPath(path, false, 9));
  EXPECT_EQ(readHostFile(dir.hostPath("one/two/three.bin")), "short");
}

TEST(MemoryStreamPath, NoComponentsOrAnUnmakeableFolderIsFalse) {
  TempDir dir;
  MemoryStream stream;
  pathTestFill(stream, pathTestContent(64));
  EXPECT_FALSE(stream.writeBlockToPath(PathParts(), true, 9));
  // Nothing was compressed: the content is still there.
  EXPECT_EQ(stream.size(), 64);
  dir.writeFile("plain", "x");
  // "plain" is a file, so the folder "sub" cannot be made under it. The failure has to come before
  // compression, which would replace the stream's content.
  EXPECT_FALSE(stream.writeBlockToPath(PathParts(dir.enginePath("plain\\sub\\f.bin")), true, 9));
  EXPECT_EQ(stream.size(), 64);
  EXPECT_EQ(readHostFile(dir.hostPath("plain")), "x");
}

TEST(MemoryStreamPath, OneComponentNamesAFileInTheCurrentFolder) {
  TempDir dir;
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.host().c_str()), 0);
  MemoryStream stream;
  pathTestFill(stream, "abc");
  const bool written = stream.writeBlockToPath(PathParts("here.bin"), false, 9);
  const std::string file = readHostFile(dir.hostPath("here.bin"));
  // The current folder belongs to the whole process, so it is restored before the results are
  // checked and before the scratch folder goes away. The results were stored above for that
  // reason.
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(written);
  EXPECT_EQ(file, "abc");
}
