// The stream form of script variable cells: whole trees, changed-only
// records, reading values into changed cells, refusing bad streams, and a
// mutation loop over valid streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/script/variable_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A tree holding a cell of every type, metatables, ids, a table and nesting.
void makeSample(ScriptVariable& root) {
  // Other tests rely on this layout: the paths "sounds.volume" and "table.c2.r1" must exist, and
  // "table" must come before "sounds" for the check of the writing order.
  root.initNamed("root", 0);
  root.setType(SV_ARRAY);
  root.appendChild("nothing", 0);
  root.appendChild("flag", 1).setBool(true);
  ScriptVariable& text = root.appendChild("text", 2);
  text.setString("hello, world");
  text.setMetatable("meta");
  // The first character has a nonzero high byte, so a stream that kept only the low byte of each
  // unit would be caught. The negative id below does the same for the sign.
  root.appendChild("wide", 3).setWString(u"\u0416ab");
  root.appendChild("number", -4).setNumber(-1.25f);
  root.appendChild("odd", 0).setType(SV_INVALID);
  ScriptVariable& table = root.appendChild("table", 0);
  table.setType(SV_2D_ARRAY);
  for (const char* column : {"c1", "c2"}) {
    ScriptVariable& c = table.appendChild(column, 0);
    c.setType(SV_ARRAY);
    c.appendChild("r1", 0).setString(column);
    c.appendChild("r2", 0).setNumber(2);
  }
  ScriptVariable& sounds = root.appendChild("sounds", 0);
  sounds.setType(SV_ARRAY);
  sounds.appendChild("volume", 0).setNumber(0.5f);
}

// Compares two trees cell by cell, going down through the children by index, so their order
// matters as well.
void expectSameTree(const ScriptVariable& a, const ScriptVariable& b) {
  EXPECT_EQ(a.name(), b.name());
  EXPECT_EQ(a.type(), b.type()) << a.name();
  EXPECT_EQ(a.id(), b.id()) << a.name();
  EXPECT_EQ(a.metatable(), b.metatable()) << a.name();
  if (a.type() == SV_NUMBER) {
    float x = a.numberValue(), y = b.numberValue();
    // The bits are compared because a NaN is not equal to itself, and mutated streams can put any
    // bit pattern into a number.
    EXPECT_EQ(0, std::memcmp(&x, &y, sizeof x)) << a.name();  // NaN too
  } else {
    EXPECT_TRUE(a.equals(b)) << a.name();
  }
  // This has to be an ASSERT: it leaves the call before the loop would index children that b
  // lacks.
  ASSERT_EQ(a.childCount(), b.childCount()) << a.name();
  for (int32_t i = 0; i < a.childCount(); ++i) expectSameTree(a.child(i), b.child(i));
}

}  // namespace

TEST(ScriptVariableStream, WholeTreesRoundTrip) {
  ScriptVariable root;
  makeSample(root);
  MemoryStream stream;
  int32_t written = root.write(stream);
  ASSERT_EQ(stream.size(), written);
  stream.seekTo(0);
  // The target starts with another name, id and value, so anything that reading failed to
  // overwrite would show in the comparison.
  ScriptVariable copy("junk", 5);
  copy.setString("old");
  EXPECT_EQ(written, readVariableTree(copy, stream));
  expectSameTree(root, copy);
}

TEST(ScriptVariableStream, RecordsHaveTheirFieldWidths) {
  auto bytes = [](std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += char(b);
    return out;
  };
  // The length in front of a wide text counts 16-bit units, not bytes: "abc" is stored as 3 and
  // followed by 6 bytes.
  ScriptVariable cell("w", 7);
  cell.setWString(u"abc");
  EXPECT_EQ(bytes({1, 0, 'w',          // name
                   0, 0,               // metatable
                   3, 0, 0, 0,         // type
                   7, 0, 0, 0,         // id
                   3, 0, 'a', 0, 'b', 0, 'c', 0,  // 2 + 6 bytes of value
                   0, 0, 0, 0}),       // children
            treeBytes(cell));
  ScriptVariable flag("b");
  flag.setBool(true);
  EXPECT_EQ(bytes({1, 0, 'b', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}), treeBytes(flag));
}

TEST(ScriptVariableStream, ChangedCellsAreWrittenByPath) {
  ScriptVariable root;
  makeSample(root);
  ScriptVariable* volume = ScriptVariable::findByPath(&root, "sounds.volume");
  ASSERT_NE(nullptr, volume);
  // Setting values in makeSample leaves the cells unmarked, so this call makes "sounds.volume" the
  // one record to be written.
  volume->setChanged(true);
  MemoryStream stream;
  std::string path;
  // The path is a working buffer that the walk extends on its way down. It must be back to empty
  // at the end, since the same string is passed in again below.
  int32_t written = root.write(stream, true, path);
  EXPECT_EQ("", path);
  // The explicit length keeps the zero byte in the string: 2 bytes of length and the 13 characters
  // of the path, 0x0d. The root's own name is not part of the path.
  std::string expected("\x0d\x00sounds.volume", 15);
  // An empty metatable (2 bytes), type 4 and id 0 (4 bytes each). With the value the record has 15
  // + 10 + 4 = 29 bytes; unlike a whole tree it has no child count.
  expected += std::string("\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00", 10);
  float half = 0.5f;
  expected.append(reinterpret_cast<const char*>(&half), 4);
  EXPECT_EQ(expected, streamBytes(stream));
  EXPECT_EQ(int32_t(expected.size()), written);

  // Deeper changes are found through unchanged parents, in tree order.
  ScriptVariable* cell = ScriptVariable::findByPath(&root, "table.c2.r1");
  cell->setChanged(true);
  stream.releaseBuffer();
  root.write(stream, true, path);
  std::string all = streamBytes(stream);
  EXPECT_NE(std::string::npos, all.find("table.c2.r1"));
  EXPECT_LT(all.find("table.c2.r1"), all.find("sounds.volume"));
  // Writing does not clear the marks, so "sounds.volume" still counts beside the cell marked
  // later.
  EXPECT_EQ(2, root.changedCount());
}

// Records name their cell by a path that leaves out the root, so a changed root has no path to be
// written under. The write gives -1 and logs a message.
TEST(ScriptVariableStream, AChangedRootCannotBeWritten) {
  ScriptVariable root("root");
  root.setChanged(true);
  MemoryStream stream;
  std::string path;
  LogCapture log;
  EXPECT_EQ(-1, root.write(stream, true, path));
  EXPECT_FALSE(log.messages().empty());
}

TEST(ScriptVariableStream, AChangedCellKeepsItsValueWhenRead) {
  MemoryStream stream;
  std::string path;
  // Body only: metatable, type, id, value.
  ScriptVariable wrapper("root");
  wrapper.appendChild("s", 3).setString("from file");
  wrapper.child(0).setMetatable("m2");
  wrapper.child(0).setChanged(true);
  wrapper.write(stream, true, path);
  stream.seekTo(0);
  std::string readPath;
  // readValue() starts behind the path, so the path has to be consumed first. The position after
  // it is kept to read the same body twice.
  ASSERT_GT(stream.readString16(readPath), 0);
  EXPECT_EQ("s", readPath);
  int32_t bodyStart = stream.tell();

  ScriptVariable kept("k");
  kept.setNumber(9);
  kept.setChanged(true);
  int32_t n = kept.readValue(stream);
  // The whole body is consumed although the value is not taken, which leaves the stream at the
  // start of whatever follows.
  EXPECT_EQ(stream.size() - bodyStart, n);
  EXPECT_EQ(SV_NUMBER, kept.type());
  EXPECT_FLOAT_EQ(9.0f, kept.numberValue());
  // Being changed protects only type and value: metatable and id still come from the stream.
  EXPECT_EQ("m2", kept.metatable());
  EXPECT_EQ(3, kept.id());

  // The same body read into a cell that is not marked replaces its number with the text.
  stream.seekTo(bodyStart);
  ScriptVariable fresh("f");
  fresh.setNumber(9);
  EXPECT_EQ(n, fresh.readValue(stream));
  EXPECT_EQ(SV_STRING, fresh.type());
  EXPECT_EQ("from file", fresh.toString());
}

TEST(ScriptVariableStream, ReadingResizesChildrenExactly) {
  ScriptVariable small("root");
  small.appendChild("a", 0).setNumber(1);
  std::string bytes = treeBytes(small);
  ScriptVariable target("root");
  for (int i = 0; i < 5; ++i) target.appendChild("x", 0);
  // The fifth child lies beyond the new count of 1, so reading must delete it; the anchor stays
  // readable and shows this.
  auto anchor = target.child(4).anchor();
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), readVariableTree(target, in));
  EXPECT_EQ(1, target.childCount());
  EXPECT_EQ("a", target.child(0).name());
  EXPECT_EQ(nullptr, anchor->cell);  // released with the cells beyond the count
}

TEST(ScriptVariableStream, RefusesBadStreamsWithAMessage) {
  // Builds a cell without value bytes, which suits empty cells and arrays. The name length is a
  // single low byte, so names must stay short.
  auto record = [](const std::string& name, uint32_t type, uint32_t count) {
    std::string r;
    r += char(name.size());
    r += '\0';
    r += name;
    r += std::string("\0\0", 2);
    r.append(reinterpret_cast<const char*>(&type), 4);
    r += std::string(4, '\0');
    r.append(reinterpret_cast<const char*>(&count), 4);
    return r;
  };
  std::string deep;
  // The loop nests kVariableMaxDepth + 2 arrays, each announcing one child, and the leaf completes
  // the last. The stream is otherwise well formed, so depth alone is the reason to refuse it.
  for (int i = 0; i <= kVariableMaxDepth + 1; ++i) deep += record("d", SV_ARRAY, 1);
  deep += record("leaf", SV_EMPTY, 0);
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"type above 7", record("bad", 9, 0), "Invalid type 9 of script variable [bad]"},
      {"huge child count", record("many", SV_ARRAY, 0x10000000),
       "Invalid child count 268435456 of script variable [many]"},
      {"count beyond the data", record("few", SV_ARRAY, 2) + record("one", SV_EMPTY, 0),
       "Invalid child count 2 of script variable [few]"},
      {"too deep", deep, "Script variable tree deeper than 64 levels at [d]"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    ScriptVariable cell;
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_LT(readVariableTree(cell, in), 0) << c.what;
    EXPECT_TRUE(log.has(c.message)) << c.what;
  }
}

TEST(ScriptVariableStream, EveryTruncationFails) {
  ScriptVariable root;
  makeSample(root);
  std::string bytes = treeBytes(root);
  // Stops one byte short of the full size: each shorter prefix, the empty one included, must be
  // refused.
  for (size_t n = 0; n < bytes.size(); ++n) {
    ScriptVariable cell;
    MemoryStream in(bytes.data(), int32_t(n));
    EXPECT_LT(readVariableTree(cell, in), 0) << n;
  }
}

TEST(ScriptVariableStream, MutatedStreamsNeverCrash) {
  ScriptVariable root;
  makeSample(root);
  std::string valid = treeBytes(root);
  // The fixed seed gives the same generator sequence on each run, so a failing round can be
  // repeated.
  std::mt19937 rng(20240611u);
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = valid;
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The remainder needs a nonempty string, which is why an edit that erases everything is
      // followed by putting one byte back.
      size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = char(rng()); break;
        case 1: bytes[at] = char(0xFF); break;
        // Near the end fewer than the asked 1 to 8 bytes may be left; erase then stops at the end
        // of the string.
        case 2: bytes.erase(at, 1 + rng() % 8); break;
        default: bytes.insert(at, std::string(1 + rng() % 4, char(rng()))); break;
      }
      if (bytes.empty()) bytes = "x";
    }
    ScriptVariable cell;
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    int32_t n = readVariableTree(cell, in);
    EXPECT_LE(n, int32_t(bytes.size()));
    if (n >= 0) {
      // Whatever was read can be written and read back the same way.
      std::string again = treeBytes(cell);
      ScriptVariable copy;
      MemoryStream in2(again.data(), int32_t(again.size()));
      ASSERT_EQ(int32_t(again.size()), readVariableTree(copy, in2));
      expectSameTree(cell, copy);
    }
  }
}

TEST(ScriptVariableStream, OverlongTextsAreCutToFitTheirCount) {
  ScriptVariable cell("long");
  // A 16-bit length holds at most 65535, so 70000 characters lose their last 4465 when written.
  cell.setString(std::string(70000, 'x'));
  LogCapture log;
  std::string bytes = treeBytes(cell);
  ScriptVariable back;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  // Consuming all the bytes shows that the stored length agrees with the text that was written;
  // otherwise the child count behind it would be read from the wrong place.
  ASSERT_EQ(int32_t(bytes.size()), readVariableTree(back, in));
  EXPECT_EQ(65535, back.textLength());
  EXPECT_FALSE(log.messages().empty());
}
