// The sorted variable set: name order, creation on first access, removal by
// prefix, the saved form against bytes written out by hand, damaged saved
// sets (out of order, repeated names, counts the bytes cannot hold) and a
// mutation loop over saved sets (run under AddressSanitizer with
// -DENGINE_SANITIZE=ON).
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_stream.h"
#include "script/script_variable_set.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Bytes from hex pairs; blanks between them are ignored.
std::string varSetHex(const char* text) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // A bad digit marks the test as failed but counts as 0, so the helper still returns a string
    // and the test runs on to its other checks.
    ADD_FAILURE() << "not a hex digit: " << c;
    return 0;
  };
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    // A lone last digit must stop here, because the second digit is fetched with ++p and the
    // loop's own ++p would then step past the terminator. Blanks may stand between pairs, not
    // inside one.
    if (!p[1]) {
      ADD_FAILURE() << "odd hex text: " << text;
      break;
    }
    // The high digit is read in a statement of its own, so it is taken before ++p moves on to the
    // low one. "c0" gives 12 * 16 + 0 = 192, stored as one char.
    const int high = digit(*p);
    out += char(high * 16 + digit(*++p));
  }
  return out;
}

// The pieces are std::string and not char pointers, so zero bytes from varSetHex survive the
// joining.
std::string varSetJoin(std::initializer_list<std::string> fields) {
  std::string out;
  for (const std::string& f : fields) out += f;
  return out;
}

// The cells' names in set order.
std::vector<std::string> varSetNames(const ScriptVariableSet& set) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < set.count(); ++i) names.push_back(set.at(i).name());
  return names;
}

// Even a set without cells writes its four count bytes, so a result of zero or less means that the
// write failed.
std::string varSetWritten(const ScriptVariableSet& set) {
  MemoryStream stream;
  EXPECT_GT(set.write(stream), 0);
  return streamBytes(stream);
}

// Hands on the result of read unchanged: the number of bytes consumed, or a negative value on
// failure. Tests compare it with the full size to show that nothing was left over.
int32_t varSetRead(ScriptVariableSet& set, const std::string& bytes) {
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  return set.read(in);
}

// A string cell with no metatable, id 0 and no children, by the cell
// format: u16 name length, name, u16 metatable length, u32 type 2, i32 id,
// u16 text length, text, u32 child count.
std::string varSetStringCell(const std::string& name, const std::string& text) {
  // Both lengths are written as one low byte and a zero high byte, so name and text must stay
  // under 256 bytes. A one-letter name with a one-letter text makes 2+1 + 2 + 4 + 4 + 2+1 + 4 = 20
  // bytes, a size the damaged-set cases count on.
  return varSetJoin({
      std::string(1, char(name.size())), varSetHex("00"), name,  // name length, name
      varSetHex("00 00"),                                        // metatable length
      varSetHex("02 00 00 00"),                                  // type: string
      varSetHex("00 00 00 00"),                                  // id
      std::string(1, char(text.size())), varSetHex("00"), text,  // value length, value
      varSetHex("00 00 00 00"),                                  // child count
  });
}

}  // namespace

TEST(ScriptVariableSet, GetKeepsCellsInByteOrderOfNames) {
  // The names go to get() in the order of asked, and stored is the order the set must then show.
  // The third case asks five times for three names, so a cell made twice would show up as an extra
  // name.
  const struct Case {
    std::vector<const char*> asked;
    std::vector<std::string> stored;
  } cases[] = {
      {{"b", "a", "c"}, {"a", "b", "c"}},
      {{"c", "b", "a"}, {"a", "b", "c"}},
      {{"a", "b", "c", "b", "a"}, {"a", "b", "c"}},
      // Case counts, and bytes compare unsigned: 'B' < 'a' < 'z' < 0xE9.
      {{"a", "\xE9t\xE9", "B", "z"}, {"B", "a", "z", "\xE9t\xE9"}},
      // A name sorts after the names it begins with.
      {{"ab", "a", "abc", "aa"}, {"a", "aa", "ab", "abc"}},
      {{"10_date", "2_date", "1_date"}, {"10_date", "1_date", "2_date"}},
  };
  for (const Case& c : cases) {
    ScriptVariableSet set;
    for (const char* name : c.asked) {
      ScriptVariable* cell = set.get(name);
      ASSERT_NE(nullptr, cell);
      EXPECT_EQ(name, cell->name());
    }
    EXPECT_EQ(c.stored, varSetNames(set)) << c.asked.front();
  }
}

TEST(ScriptVariableSet, GetTwiceGivesTheSameCellAndFindCreatesNothing) {
  ScriptVariableSet set;
  EXPECT_EQ(nullptr, set.find("b"));
  EXPECT_EQ(0, set.count());
  // The pointer is kept across the later insertions, which is how the test notices a cell that was
  // moved or replaced.
  ScriptVariable* b = set.get("b");
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(b->isEmpty());
  b->setString("kept");
  // Cells do not move when others are added in front of them.
  for (const char* name : {"a", "aa", "ab", "ac", "ad"}) set.get(name);
  EXPECT_EQ(b, set.get("b"));
  EXPECT_EQ(b, set.find("b"));
  EXPECT_EQ("kept", b->toString());
  // Five new names and "b" make six. The same count after the failed search for "c" shows that
  // find() adds nothing to a filled set either.
  EXPECT_EQ(6, set.count());
  EXPECT_EQ(nullptr, set.find("c"));
  EXPECT_EQ(6, set.count());
}

TEST(ScriptVariableSet, RemoveByPrefixDeletesExactlyTheCellsThatBeginWithIt) {
  // The names cover the near misses: "m" is shorter than most of the prefixes, "m10.x" shares "m1"
  // but not "m1.", and "x.m1." holds the prefix only further in.
  const std::vector<const char*> names = {"m1.a", "m1.b", "m10.x", "m2.a", "m", "x.m1."};
  // The names in left are in set order, not in the order they were added. '.' (0x2E) sorts before
  // '0' (0x30), so "m1.a" and "m1.b" come before "m10.x".
  const struct Case {
    const char* prefix;
    std::vector<std::string> left;
  } cases[] = {
      {"m1.", {"m", "m10.x", "m2.a", "x.m1."}},
      {"m1", {"m", "m2.a", "x.m1."}},
      {"m", {"x.m1."}},
      // Longer than the name: the name does not begin with it.
      {"m1.ab", {"m", "m1.a", "m1.b", "m10.x", "m2.a", "x.m1."}},
      {"q", {"m", "m1.a", "m1.b", "m10.x", "m2.a", "x.m1."}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    // A std::string must not be built from a null pointer, so the null case gets a label of its
    // own for the failure messages.
    const std::string what = c.prefix ? c.prefix : "(none)";
    ScriptVariableSet set;
    for (const char* name : names) set.get(name);
    set.removeByPrefix(c.prefix);
    EXPECT_EQ(c.left, varSetNames(set)) << what;
    // What is left is found again, not made twice.
    for (const std::string& name : c.left) {
      // find() has to come before get(), since get() would create a missing cell and hide the
      // loss.
      ScriptVariable* cell = set.find(name);
      ASSERT_NE(nullptr, cell) << what;
      EXPECT_EQ(cell, set.get(name)) << what;
    }
    // Counted after the get() calls, so that a second cell made by one of them would be noticed.
    EXPECT_EQ(int32_t(c.left.size()), set.count()) << what;
  }
}

TEST(ScriptVariableSet, CellsWithoutANameOutliveEveryPrefix) {
  ScriptVariableSet set;
  set.get("a");
  // An empty name is a valid key: get() makes a cell for it like for others.
  ScriptVariable* nameless = set.get("");
  ASSERT_NE(nullptr, nameless);
  // A null prefix takes away "a" but spares the nameless cell. Only clear() below empties the set
  // completely.
  set.removeByPrefix(nullptr);
  ASSERT_EQ(1, set.count());
  EXPECT_EQ(nameless, &set.at(0));
  set.clear();
  EXPECT_EQ(0, set.count());
}

TEST(ScriptVariableSet, ScriptReferencesToDeletedCellsFindNothing) {
  ScriptVariableSet set;
  // The test shares ownership of the anchors, so they can still be read after their cells are
  // gone. A cell's deletion shows as a null cell pointer in its anchor.
  std::shared_ptr<VariableAnchor> gone = set.get("mod.a")->anchor();
  std::shared_ptr<VariableAnchor> stays = set.get("other")->anchor();
  std::shared_ptr<VariableAnchor> cleared = set.get("z")->anchor();
  set.removeByPrefix("mod.");
  EXPECT_EQ(nullptr, gone->cell);
  // Removing its neighbour must leave this anchor pointing at the very cell that the set still
  // finds.
  EXPECT_EQ(set.find("other"), stays->cell);
  // clear() has to reset anchors just as removal by prefix does; both remaining cells go this way.
  set.clear();
  EXPECT_EQ(nullptr, stays->cell);
  EXPECT_EQ(nullptr, cleared->cell);
}

TEST(ScriptVariableSet, ThreeCellsComeBackInTheSameOrder) {
  ScriptVariableSet saved;
  // The cells are made in the order speed, name, list, so the sorted names expected after reading
  // differ from the order of creation.
  saved.get("speed")->setNumber(2.5f);
  saved.get("name")->setString("door");
  ScriptVariable* list = saved.get("list");
  list->setType(SV_ARRAY);
  list->appendChild("1", 0).setBool(true);
  const std::string bytes = varSetWritten(saved);

  ScriptVariableSet set;
  // This cell is not in the saved bytes. It must be gone afterwards, because reading replaces the
  // contents and does not merge into them.
  set.get("stale")->setString("old");
  ASSERT_EQ(int32_t(bytes.size()), varSetRead(set, bytes));
  EXPECT_EQ((std::vector<std::string>{"list", "name", "speed"}), varSetNames(set));
  EXPECT_EQ(nullptr, set.find("stale"));
  ScriptVariable* speed = set.get("speed");
  ScriptVariable* name = set.get("name");
  ScriptVariable* back = set.get("list");
  // Checked after three get() calls: a name that had not come back would have been created and
  // raised the count.
  EXPECT_EQ(3, set.count());
  EXPECT_EQ(2.5f, speed->numberValue());
  EXPECT_EQ("door", name->toString());
  ASSERT_EQ(1, back->childCount());
  EXPECT_TRUE(back->child(0).toBool());
  // Writing the set again and comparing bytes also covers fields not checked one by one above,
  // such as ids and metatables.
  EXPECT_EQ(bytes, varSetWritten(set));
}

TEST(ScriptVariableSet, AnEmptySetIsACountOfZero) {
  ScriptVariableSet empty;
  EXPECT_EQ(varSetHex("00 00 00 00"), varSetWritten(empty));

  ScriptVariableSet set;
  set.get("stale");
  // Reading consumes just the four count bytes, and a count of zero still drops the cell that was
  // there.
  EXPECT_EQ(4, varSetRead(set, varSetHex("00 00 00 00")));
  EXPECT_EQ(0, set.count());
}

TEST(ScriptVariableSet, GoldenBytes) {
  // Numbers are stored low byte first: the float 1.5 is 0x3FC00000 and appears as 00 00 c0 3f. The
  // child of "b" follows its parent's child count directly and carries its own name "1", not the
  // path "b.1".
  const std::string bytes = varSetJoin({
      varSetHex("02 00 00 00"),          // count
      // cell "a"
      varSetHex("01 00"), "a",           // name length, name
      varSetHex("00 00"),                // metatable length
      varSetHex("04 00 00 00"),          // type: number
      varSetHex("03 00 00 00"),          // id
      varSetHex("00 00 c0 3f"),          // value: 1.5
      varSetHex("00 00 00 00"),          // child count
      // cell "b"
      varSetHex("01 00"), "b",           // name length, name
      varSetHex("00 00"),                // metatable length
      varSetHex("02 00 00 00"),          // type: string
      varSetHex("00 00 00 00"),          // id
      varSetHex("02 00"), "hi",          // value length, value
      varSetHex("01 00 00 00"),          // child count
      // cell "b.1"
      varSetHex("01 00"), "1",           // name length, name
      varSetHex("00 00"),                // metatable length
      varSetHex("01 00 00 00"),          // type: boolean
      varSetHex("00 00 00 00"),          // id
      varSetHex("01"),                   // value: true
      varSetHex("00 00 00 00"),          // child count
  });
  ScriptVariableSet made;
  // "b" is made before "a" on purpose: the expected bytes have "a" first, so the write must follow
  // name order.
  ScriptVariable* b = made.get("b");
  b->setString("hi");
  b->appendChild("1", 0).setBool(true);
  ScriptVariable* a = made.get("a");
  a->setNumber(1.5f);
  a->setId(3);
  MemoryStream out;
  EXPECT_EQ(int32_t(bytes.size()), made.write(out));
  EXPECT_EQ(bytes, streamBytes(out));

  ScriptVariableSet set;
  ASSERT_EQ(int32_t(bytes.size()), varSetRead(set, bytes));
  ASSERT_EQ((std::vector<std::string>{"a", "b"}), varSetNames(set));
  EXPECT_EQ(SV_NUMBER, set.at(0).type());
  EXPECT_EQ(3, set.at(0).id());
  EXPECT_EQ(1.5f, set.at(0).numberValue());
  EXPECT_EQ("hi", set.at(1).toString());
  EXPECT_EQ(bytes, varSetWritten(set));
}

TEST(ScriptVariableSet, ASetSavedOutOfOrderOrWithRepeatsIsPutRight) {
  // texts runs parallel to names and shows which saved cell each name ended up with. In the first
  // case "a" was saved last with "3" and so that text comes first.
  const struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> cells;
    std::vector<std::string> names;
    std::vector<std::string> texts;
    const char* warning;
  } cases[] = {
      {"out of order", {{"b", "1"}, {"c", "2"}, {"a", "3"}}, {"a", "b", "c"}, {"3", "1", "2"},
       "Script variable set saved out of name order: sorted again"},
      {"repeated", {{"a", "first"}, {"a", "second"}, {"b", "x"}}, {"a", "b"}, {"first", "x"},
       "Script variable [a] saved twice in a variable set: the first is kept"},
      {"repeated apart", {{"a", "first"}, {"b", "x"}, {"a", "second"}}, {"a", "b"},
       {"first", "x"}, "Script variable [a] saved twice in a variable set: the first is kept"},
  };
  for (const Case& c : cases) {
    // The count is one low byte followed by three zero bytes, enough for these short lists.
    std::string bytes(1, char(c.cells.size()));
    bytes += varSetHex("00 00 00");
    for (const auto& cell : c.cells) bytes += varSetStringCell(cell.first, cell.second);

    LogCapture log;
    ScriptVariableSet set;
    // Repaired sets still count as read in full: the bytes of a dropped repeat are part of the
    // result.
    ASSERT_EQ(int32_t(bytes.size()), varSetRead(set, bytes)) << c.what;
    EXPECT_TRUE(log.has(c.warning)) << c.what;
    EXPECT_EQ(c.names, varSetNames(set)) << c.what;
    for (size_t i = 0; i < c.names.size(); ++i) {
      ScriptVariable* cell = set.find(c.names[i]);
      ASSERT_NE(nullptr, cell) << c.what;
      EXPECT_EQ(c.texts[i], cell->toString()) << c.what;
      // If the order were still wrong, a search by name could miss the cell and get() would add
      // another one.
      EXPECT_EQ(cell, set.get(c.names[i])) << c.what;
    }
    EXPECT_EQ(int32_t(c.names.size()), set.count()) << c.what;
  }
}

TEST(ScriptVariableSet, DamagedSavedSetsFailAndLeaveTheSetEmpty) {
  const std::string one = varSetStringCell("a", "x");
  // A cell with no name, metatable, value or children still takes 16 bytes, so two need at least
  // 32 and 23 cannot hold them. The last case leaves 20 + 19 = 39 bytes, gets past the count check
  // and fails inside the second cell.
  const struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no count", varSetHex("02 00"), "Can't read the count of a script variable set"},
      {"count beyond the bytes", varSetJoin({varSetHex("ff ff ff ff"), one}),
       "Invalid script variable set count 4294967295 (20 bytes left)"},
      {"two counted, one there", varSetJoin({varSetHex("02 00 00 00"), one, one.substr(0, 3)}),
       "Invalid script variable set count 2 (23 bytes left)"},
      {"second cell cut short",
       varSetJoin({varSetHex("02 00 00 00"), one, one.substr(0, one.size() - 1)}),
       "Can't read script variable 2 of 2 of a variable set"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    ScriptVariableSet set;
    // The old cell must go even when reading fails. In the last case the first saved cell, which
    // was complete, must not remain either.
    set.get("stale");
    EXPECT_LT(varSetRead(set, c.bytes), 0) << c.what;
    EXPECT_TRUE(log.has(c.error)) << c.what << ": " << testing::PrintToString(log.texts());
    EXPECT_EQ(0, set.count()) << c.what;
  }
}

TEST(ScriptVariableSet, AFailedWriteIsReported) {
  ScriptVariableSet set;
  set.get("a")->setString("0123456789");
  set.get("b");
  // The set needs 4 bytes for the count, 29 for "a" and 17 for "b". Twelve bytes end inside the
  // type field of "a", after 4 + 3 + 2 = 9 bytes have been written.
  char buffer[12] = {};
  MemoryStream out(buffer, int32_t(sizeof buffer));
  EXPECT_LT(set.write(out), 0);
}

TEST(ScriptVariableSet, MutatedSavedSetsFailCleanly) {
  ScriptVariableSet saved;
  saved.get("mod.speed")->setNumber(2.0f);
  saved.get("mod.name")->setWString(u"\u0416ar");
  ScriptVariable* list = saved.get("list");
  list->setType(SV_ARRAY);
  list->appendChild("1", 0).setString("one");
  list->appendChild("2", 0).appendChild("deep", 0).setBool(true);
  const std::string valid = varSetWritten(saved);

  StreamMutator mutator(20261219);
  LogCapture log;
  int accepted = 0;
  int reordered = 0;
  for (int i = 0; i < 4000; ++i) {
    // The log is emptied each round so that the search for the sorting message below concerns this
    // input alone.
    log.clear();
    const std::string input = mutator.mutate(valid, 0);
    ScriptVariableSet set;
    MemoryStream in(input.data(), int32_t(input.size()));
    const int32_t n = set.read(in);
    // A successful read must not claim more bytes than the input holds, nor may the stream
    // position pass its end, also after a failure.
    EXPECT_LE(n, int32_t(input.size())) << i;
    EXPECT_LE(in.tell(), int32_t(input.size())) << i;
    if (n < 0) {
      EXPECT_EQ(0, set.count()) << i;
      continue;
    }
    // Whatever came back is strictly in name order, so every cell is found
    // and none is made twice.
    for (int32_t k = 1; k < set.count(); ++k)
      EXPECT_LT(set.at(k - 1).name(), set.at(k).name()) << i;
    // Taken before the get() calls, so the comparison after the loop shows whether one of them
    // created a cell.
    const int32_t count = set.count();
    for (int32_t k = 0; k < count; ++k) {
      const std::string name = set.at(k).name();
      EXPECT_EQ(&set.at(k), set.get(name)) << i;
    }
    EXPECT_EQ(count, set.count()) << i;
    ++accepted;
    reordered += log.has("Script variable set saved out of name order: sorted again");
  }
  // The loop reaches the paths past a successful read, the repair among them.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(reordered, 0);
}
