// Reading module data files: a file written by hand from the field tables,
// the index array, the bounds every record keeps, and a mutation loop.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "modules/sf_module_data.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"

namespace {

using namespace sf_bytes;

// Reads `bytes` into `out`; the reader's result.
int32_t readSf(const std::string& bytes, SFModuleDataHeader& out, const char* name = "m") {
  // A successful read returns the number of bytes consumed and a failed one a negative value, so
  // callers compare the result with the size of `bytes` or with 0.
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  return out.read(stream, name);
}

// Zero bytes stand in for a run of fields at once: a u32 of 0, a float of 0.0 and an empty padded
// texture are all stored as zeros. The caller must supply the exact byte count, or the records
// after it shift.
void putZeros(std::string& out, size_t n) { out.append(n, '\0'); }

TEST(SFModuleData, AFileWrittenFromTheFieldTablesReadsBackFieldForField) {
  std::string b;
  putName(b, "inv");    // code name
  putName(b, "invcls");  // class name
  // root group "": two layers, index array [1, 0], one child group
  putName(b, "");
  put(b, uint32_t(2));
  //   layer "a": hit area flags 0x37 (bits 1, 2, 4, 5 are cleared), name "hm"
  put(b, uint32_t(0x37));
  putName(b, "hm");
  // The f suffixes matter: `put` writes sizeof of its argument's type, so a plain 1.0 would add 8
  // bytes instead of 4. Six floats make 24 bytes.
  put(b, 1.0f), put(b, 2.0f), put(b, 3.0f), put(b, 4.0f), put(b, 0.25f), put(b, 0.75f);
  {  //   main block
    std::string texture = "tex_a";
    texture.resize(128, '\0');
    b += texture;
    put(b, int32_t(-5)), put(b, int32_t(6)), put(b, int32_t(70)), put(b, int32_t(80));
    put(b, 0.5f), put(b, uint32_t(7)), put(b, uint32_t(9));
    put(b, int32_t(11)), put(b, int32_t(12)), put(b, 45.0f), put(b, 15.0f);
    put(b, uint32_t(3)), put(b, 0.125f), put(b, 0.25f), put(b, 0.5f), put(b, 1.0f);
  }
  // 128 + 4 + 60 fills the 192-byte block. The texture is empty while x is 1, which shows that a
  // block without a texture still has its other fields read, although `present()` is false.
  putZeros(b, 128), put(b, int32_t(1)), putZeros(b, 60);                 //   overlay: x 1
  b += std::string("mk") + std::string(126, '\0'), putZeros(b, 64);  //   mask "mk"
  putName(b, "a"), putName(b, "txt.key"), putName(b, "button");
  //   layer "b": nothing but its id
  put(b, uint32_t(0)), putName(b, "");
  // 24 bytes are the four margins with cx and cy, and 3 * 192 the main, overlay and mask blocks,
  // 600 zero bytes in total.
  putZeros(b, 24 + 3 * 192);
  putName(b, "b"), putName(b, ""), putName(b, "");
  // Entry k names the layer at position k, so [1, 0] puts "b" at position 0 and "a" at position 1.
  put(b, uint32_t(2)), put(b, int32_t(1)), put(b, int32_t(0));
  put(b, uint32_t(1));
  //   child group "house": one layer "door", index [0], no children
  putName(b, "house");
  put(b, uint32_t(1));
  put(b, uint32_t(0)), putName(b, "");
  putZeros(b, 24);
  {
    std::string block(192, '\0');
    // The replacement is as long as the four bytes it covers, so the block stays at 192 bytes and
    // the zeros after it end the texture name.
    block.replace(0, 4, "door");
    const uint32_t order = 21;
    // The order field follows 128 bytes of texture, 16 of rectangle, 4 of alpha and 4 of blend,
    // hence offset 152.
    std::memcpy(&block[152], &order, 4);
    b += block;
  }
  putZeros(b, 2 * 192);
  putName(b, "door"), putName(b, ""), putName(b, "");
  put(b, uint32_t(1)), put(b, int32_t(0));
  put(b, uint32_t(0));
  // root node "logic": children "open" (with child "now") and "shut"
  putName(b, "logic"), put(b, uint32_t(2));
  // Nodes are written depth first: each child's whole subtree comes before its next sibling, so
  // "now" stands between "open" and "shut".
  putName(b, "open"), put(b, uint32_t(1)), putName(b, "now"), put(b, uint32_t(0));
  putName(b, "shut"), put(b, uint32_t(0));

  LogCapture log;
  SFModuleDataHeader data;
  // Equality with the full size shows that no byte was left over. The assertion stops the test
  // here on failure, because the lines below dereference `data.root`.
  ASSERT_EQ(readSf(b, data), int32_t(b.size()));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(data.codeName, "inv");
  EXPECT_EQ(data.className, "invcls");
  const SFModuleDataGroup& root = *data.root;
  EXPECT_EQ(root.name, "");
  EXPECT_EQ(root.parent, nullptr);
  ASSERT_EQ(root.layers.size(), 2u);
  const ZelkSFLayer& a = *root.layers[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.text, "txt.key");
  EXPECT_EQ(a.style, "button");
  // 0x37 has bits 0, 1, 2, 4 and 5 set; clearing mask 0x36 leaves 0x01.
  EXPECT_EQ(a.hitArea.flags, 0x01u);
  EXPECT_EQ(a.hitArea.name, "hm");
  EXPECT_EQ(a.hitArea.marginLeft, 1.0f);
  EXPECT_EQ(a.hitArea.marginRight, 2.0f);
  EXPECT_EQ(a.hitArea.marginTop, 3.0f);
  EXPECT_EQ(a.hitArea.marginBottom, 4.0f);
  EXPECT_EQ(a.hitArea.cx, 0.25f);
  EXPECT_EQ(a.hitArea.cy, 0.75f);
  const SFLayerImage& m = a.mainImage;
  EXPECT_EQ(m.texture, "tex_a");
  EXPECT_EQ(m.x, -5);
  EXPECT_EQ(m.y, 6);
  EXPECT_EQ(m.w, 70);
  EXPECT_EQ(m.h, 80);
  EXPECT_EQ(m.alpha, 0.5f);
  EXPECT_EQ(m.blend, SFLayerImage::kBlendAdditive);
  EXPECT_EQ(m.order, 9u);
  EXPECT_EQ(m.rx, 11);
  EXPECT_EQ(m.ry, 12);
  EXPECT_EQ(m.angle, 45.0f);
  EXPECT_EQ(m.fps, 15.0f);
  EXPECT_EQ(m.atlasFlags, 3u);
  EXPECT_EQ(m.atlas[0], 0.125f);
  EXPECT_EQ(m.atlas[1], 0.25f);
  EXPECT_EQ(m.atlas[2], 0.5f);
  EXPECT_EQ(m.atlas[3], 1.0f);
  EXPECT_FALSE(a.overlayImage.present());
  EXPECT_EQ(a.overlayImage.x, 1);
  EXPECT_EQ(a.maskImage.texture, "mk");
  EXPECT_EQ(a.index, 1);
  EXPECT_EQ(a.parent, &root);
  const ZelkSFLayer& lb = *root.layers[1];
  EXPECT_EQ(lb.id, "b");
  EXPECT_EQ(lb.index, 0);
  EXPECT_TRUE(lb.text.empty());
  EXPECT_EQ(root.indexArray, (std::vector<int32_t>{1, 0}));
  ASSERT_EQ(root.children.size(), 1u);
  const SFModuleDataGroup& house = *root.children[0];
  EXPECT_EQ(house.name, "house");
  EXPECT_EQ(house.parent, &root);
  EXPECT_EQ(house.position, 0);
  ASSERT_EQ(house.layers.size(), 1u);
  EXPECT_EQ(house.layers[0]->mainImage.texture, "door");
  EXPECT_EQ(house.layers[0]->mainImage.order, 21u);
  EXPECT_EQ(house.layers[0]->parent, &house);
  // The root's own layers have orders 9 and 0, so 21 can come only from "door" in the child group:
  // the maximum covers nested groups.
  EXPECT_EQ(root.maxOrder(), 21);
  EXPECT_EQ(data.findGroup("house"), &house);
  // A prefix of an existing name must not match.
  EXPECT_EQ(data.findGroup("hous"), nullptr);
  EXPECT_EQ(root.findLayer("b"), &lb);
  EXPECT_EQ(root.findLayer("c"), nullptr);
  EXPECT_EQ(data.rootNode.name, "logic");
  ASSERT_EQ(data.rootNode.children.size(), 2u);
  EXPECT_EQ(data.rootNode.children[0].name, "open");
  ASSERT_EQ(data.rootNode.children[0].children.size(), 1u);
  EXPECT_EQ(data.rootNode.children[0].children[0].name, "now");
  EXPECT_EQ(data.rootNode.children[1].name, "shut");
}

TEST(SFModuleData, AnEmptyModuleLoads) {
  const std::string bytes = file("", "", Group());
  // Two empty names, the root group's name and three zero counts, the
  // root node's name and its zero count.
  ASSERT_EQ(bytes.size(), 2u + 2u + 2u + 12u + 2u + 4u);
  SFModuleDataHeader data;
  EXPECT_EQ(readSf(bytes, data), int32_t(bytes.size()));
  EXPECT_TRUE(data.root->layers.empty());
  EXPECT_TRUE(data.root->children.empty());
  EXPECT_TRUE(data.rootNode.name.empty());
  EXPECT_TRUE(data.rootNode.children.empty());
  EXPECT_EQ(data.root->maxOrder(), 0);
}

TEST(SFModuleData, TheIndexArrayGivesEachLayerItsPosition) {
  Group root;
  root.layers = {frameLayer("l0", "", 0, 0, 0, 0, 0), frameLayer("l1", "", 0, 0, 0, 0, 0),
                 frameLayer("l2", "", 0, 0, 0, 0, 0)};
  // This permutation is not its own inverse, unlike [1, 0], so it tells the two directions apart.
  // Entry 0 is 2, so layer 2 gets index 0; a reader storing the entries directly would give layer
  // 0 index 2.
  root.index = {2, 0, 1};
  SFModuleDataHeader data;
  const std::string bytes = file("m", "m", root);
  ASSERT_EQ(readSf(bytes, data), int32_t(bytes.size()));
  EXPECT_EQ(data.root->layers[2]->index, 0);
  EXPECT_EQ(data.root->layers[0]->index, 1);
  EXPECT_EQ(data.root->layers[1]->index, 2);
}

// A chain of `depth` nested groups below the root.
Group nestedGroups(int depth) {
  Group root;
  Group* at = &root;
  for (int i = 0; i < depth; ++i) {
    // Resizing touches the vector inside the group `at` points to, not the one holding that group,
    // so the pointer stays valid while the chain grows.
    at->children.resize(1);
    at = &at->children[0];
    at->name = "g";
  }
  return root;
}

TEST(SFModuleData, MalformedFilesFailWithAMessage) {
  // Each call returns a fresh valid group with sorted ids and an identity index, so a case below
  // fails for the one thing it changes.
  auto threeLayers = [] {
    Group g;
    g.name = "grp";
    g.layers = {frameLayer("a", "", 0, 0, 0, 0, 0), frameLayer("b", "", 0, 0, 0, 0, 0),
                frameLayer("c", "", 0, 0, 0, 0, 0)};
    g.index = {0, 1, 2};
    return g;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // part of a logged message, or null
  };
  std::vector<Case> cases;
  {
    Group g = threeLayers();
    g.index = {0, 3, 1};
    cases.push_back(
        {"an entry past the layers", file("m", "m", g), "group [grp] index entry 1 is 3"});
    g.index = {0, -1, 1};
    cases.push_back({"a negative entry", file("m", "m", g), "group [grp] index entry 1 is -1"});
    // The second occurrence is the one reported. Accepting it would leave layer 2 without a
    // position.
    g.index = {0, 1, 1};
    cases.push_back({"an entry twice", file("m", "m", g), "group [grp] index entry 2 is 1"});
    g.index = {0, 1};
    cases.push_back({"fewer entries than layers", file("m", "m", g),
                     "group [grp] has 3 layers and 2 index entries"});
    g.index = {0, 1, 2, 0};
    cases.push_back({"more entries than layers", file("m", "m", g),
                     "group [grp] has 3 layers and 4 index entries"});
  }
  {
    Group g = threeLayers();
    // The order becomes c, b, a, and "b" is the first id smaller than the one before it, so the
    // message names it.
    std::swap(g.layers[0], g.layers[2]);
    cases.push_back({"layers out of order", file("m", "m", g),
                     "layers of group [grp] not sorted at [b]"});
  }
  {
    std::string bytes = file("m", "m", Group());
    // The root's layer count lies after the two names and the root's name.
    const uint32_t many = 1000;
    // Two one-letter names take 3 bytes each and the empty root name 2, so the layer count is at
    // 8, the index count at 12 and the child count at 16.
    std::memcpy(&bytes[8], &many, 4);
    cases.push_back({"a layer count past the bytes left", bytes, nullptr});
    // The previous count goes back to zero so that each case has a single wrong count.
    std::memcpy(&bytes[8], "\0\0\0\0", 4);
    std::memcpy(&bytes[12], &many, 4);
    cases.push_back({"an index count past the bytes left", bytes, nullptr});
    std::memcpy(&bytes[12], "\0\0\0\0", 4);
    std::memcpy(&bytes[16], &many, 4);
    cases.push_back({"a child count past the bytes left", bytes, nullptr});
  }
  {
    std::string bytes = file("m", "m", Group());
    bytes[0] = char(200);  // the code name's length past the bytes left
    cases.push_back({"a name past the bytes left", bytes, nullptr});
  }
  {
    const std::string whole = file("m", "m", threeLayers(), Node{"n", {Node{"c", {}}}});
    // The cuts fall inside the code name's length, before the class name's one byte, inside the
    // first layer's cx, inside the second layer's main texture, and inside the last node's child
    // count.
    for (size_t cut : {size_t(1), size_t(5), size_t(40), size_t(700), whole.size() - 1}) {
      cases.push_back({"a truncated file", whole.substr(0, cut), nullptr});
    }
  }
  cases.push_back({"groups nested too deep", file("m", "m", nestedGroups(70)),
                   "groups nested deeper than 64"});
  {
    Node root;
    Node* at = &root;
    for (int i = 0; i < 70; ++i) {
      at->children.resize(1);
      at = &at->children[0];
    }
    cases.push_back({"nodes nested too deep", file("m", "m", Group(), root),
                     "nodes nested deeper than 64"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    // A fresh log and header for each case keep an earlier case's message from satisfying a later
    // check.
    SFModuleDataHeader data;
    EXPECT_LT(readSf(c.bytes, data, "bad"), 0);
    if (c.message) {
      EXPECT_TRUE(log.contains(std::string("Module data [bad]: ") + c.message)) << c.message;
    }
  }
}

TEST(SFModuleData, TheDeepestNestingAllowedReads) {
  SFModuleDataHeader data;
  // The limit counts groups below the root, so the file holds one group more than `kMaxDepth`.
  const std::string bytes = file("m", "m", nestedGroups(SFModuleDataGroup::kMaxDepth));
  EXPECT_EQ(readSf(bytes, data), int32_t(bytes.size()));
}

TEST(SFModuleData, LongNamesKeepTheirFirst127Characters) {
  Group root;
  // The 300-byte id must be consumed whole though 127 characters are kept; otherwise the style
  // after it would be read from the wrong place. The texture fills its 128-byte field with no
  // terminator and still loses its last character.
  Layer layer = frameLayer(std::string(300, 'i'), std::string(128, 't'), 0, 0, 0, 0, 0);
  layer.style = "after";
  root.layers = {layer};
  root.index = {0};
  const std::string bytes = file(std::string(200, 'c'), "cls", root, Node{"n", {}});
  SFModuleDataHeader data;
  ASSERT_EQ(readSf(bytes, data), int32_t(bytes.size()));
  EXPECT_EQ(data.codeName, std::string(127, 'c'));
  EXPECT_EQ(data.className, "cls");
  EXPECT_EQ(data.root->layers[0]->id, std::string(127, 'i'));
  EXPECT_EQ(data.root->layers[0]->mainImage.texture, std::string(127, 't'));
  EXPECT_EQ(data.root->layers[0]->style, "after");
  EXPECT_EQ(data.rootNode.name, "n");
}

TEST(SFModuleData, MutatedFilesFailCleanly) {
  Group root;
  root.name = "r";
  root.layers = {frameLayer("0_0", "t", 1, 0, 0, 0.5f, 0.5f),
                 frameLayer("0_1", "t", 0, 0, 0, 1, 1)};
  root.index = {1, 0};
  Group child;
  child.name = "kid";
  child.layers = {frameLayer("x", "u", 0, 0, 0, 0, 0)};
  child.index = {0};
  root.children = {child, nestedGroups(3)};
  const std::string seed = file("code", "cls", root, Node{"n", {Node{"a", {}}, Node{"b", {}}}});
  // The root's layer count lies after the code and class names and the
  // root's name.
  const size_t countAt = 2 + 4 + 2 + 3 + 2 + 1;
  StreamMutator mutator(15101);
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(seed, countAt);
    LogCapture log;
    SFModuleDataHeader data;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    const int32_t result = data.read(stream, "fuzz");
    // Rejection is an acceptable outcome for a mutated file, so the checks below apply to accepted
    // ones.
    if (result < 0) continue;
    // Fewer bytes may be consumed than given, since a changed count can end the tree early.
    EXPECT_LE(result, int32_t(bytes.size()));
    // A file that reads has a consistent tree.
    std::vector<const SFModuleDataGroup*> open{data.root.get()};
    while (!open.empty()) {
      const SFModuleDataGroup* g = open.back();
      open.pop_back();
      // This has to hold before the loop, which uses one counter for both arrays.
      ASSERT_EQ(g->indexArray.size(), g->layers.size());
      for (size_t k = 0; k < g->indexArray.size(); ++k) {
        // With equal sizes, this check at each k also rules out duplicates: a layer named by two
        // entries could match only one of them.
        EXPECT_EQ(g->layers[size_t(g->indexArray[k])]->index, int32_t(k));
        EXPECT_EQ(g->layers[k]->parent, g);
        EXPECT_LE(g->layers[k]->id.size(), 127u);
      }
      for (const auto& c : g->children) {
        EXPECT_EQ(c->parent, g);
        open.push_back(c.get());
      }
    }
  }
}

}  // namespace
