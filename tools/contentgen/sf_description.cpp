// The text form of interface module data, both ways.
#include "tools/contentgen/sf_description.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

#include "tools/contentgen/description_lines.h"

namespace {

// Turns a readable description into module data and prints module data back as such a description.
// Parsing resets the output, feeds each line to one SfParser, then runs finish, which sorts layers
// and groups, numbers them and links parents. Lines change the output at once, so a refused
// description leaves it partly filled. Image and hit lines carry no path: they apply to the layer
// read last, which makes line order matter. The printing functions walk the finished tree and emit
// statements in an order the parser accepts.
std::vector<std::string> sfSplitPath(const std::string& path) {
  std::vector<std::string> parts;
  // The path "." is the starting group or node itself, so it gives no parts and the walks in
  // groupAt and node do no steps.
  if (path == ".") return parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    // Empty parts are kept, not skipped: "a..b" gives "a", "" and "b", so checkName gets to see
    // the gap.
    parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Builds the data in place, one statement at a time. The output must outlive the parser, and
// finish must run once after the last line: until then layers and groups stand in line order
// without their numbers.
class SfParser {
 public:
  explicit SfParser(SFModuleDataHeader& out) : m_out(out) {}

  // Takes one line already split into words, with at least the statement word. The result follows
  // the error text and not ok, so a failure noted anywhere on the line refuses it.
  bool parseLine(const std::vector<std::string>& words, std::string& error) {
    DescriptionLine line(words);
    const std::string& statement = words[0];
    bool ok = false;
    if (statement == "module") {
      if (m_moduleSeen) {
        line.fail("module is given twice");
      } else {
        m_moduleSeen = true;
        ok = line.name(m_out.codeName, "the code name") &&
             line.name(m_out.className, "the class name");
        // A word on a line cannot be empty, so "-" stands for no name here, matching what sfWord
        // prints.
        if (m_out.codeName == "-") m_out.codeName.clear();
        if (m_out.className == "-") m_out.className.clear();
      }
    } else if (!m_moduleSeen) {
      // Reached for every other statement word, known or not, while no module line has been read.
      line.fail("the module line comes first");
    } else if (statement == "root") {
      ok = line.name(m_out.root->name, "the root group name");
    } else if (statement == "root_node") {
      ok = line.name(m_out.rootNode.name, "the root node name");
    } else if (statement == "group") {
      std::string path;
      // The walk itself creates the group, so a group line is needed only for a group that would
      // otherwise not be mentioned, such as one without layers.
      ok = line.word(path, "the group path") && groupAt(line, path) != nullptr;
    } else if (statement == "layer") {
      ok = layer(line);
    } else if (statement == "image") {
      ok = image(line);
    } else if (statement == "hit") {
      ok = hit(line);
    } else if (statement == "node") {
      std::string path;
      ok = line.word(path, "the node path") && node(line, path);
    } else {
      line.fail("unknown statement [" + statement + "]");
    }
    line.finish(ok, statement);
    error = line.error();
    return error.empty();
  }

  bool finish(std::string& error) {
    if (!m_moduleSeen) {
      error = "the module line is missing";
      return false;
    }
    // Sorting comes before linkParents, when no further line can add groups or nodes. Nodes are
    // held by value, so a growing child list may move them in memory.
    finishGroup(*m_out.root);
    m_out.linkParents();
    return true;
  }

 private:
  // Walks down from the root and creates each missing group on the way: "a.b" makes "a" and then
  // "b" inside it, with no group line needed. Returns null once a part is refused; groups made for
  // the earlier parts stay.
  SFModuleDataGroup* groupAt(DescriptionLine& line, const std::string& path) {
    SFModuleDataGroup* group = m_out.root.get();
    for (const std::string& part : sfSplitPath(path)) {
      // An empty or long part is refused with its reason.
      if (!line.checkName(part)) return nullptr;
      SFModuleDataGroup* found = nullptr;
      for (auto& child : group->children) {
        // At most one child can match, because groups are added only below, after this search has
        // found none.
        if (child->name == part) found = child.get();
      }
      if (!found) {
        group->children.push_back(std::make_unique<SFModuleDataGroup>());
        found = group->children.back().get();
        found->name = part;
      }
      group = found;
    }
    return group;
  }

  // The same walk as groupAt for the logic nodes, starting at the root node. Naming an existing
  // node again succeeds and changes nothing.
  bool node(DescriptionLine& line, const std::string& path) {
    SFModuleDataNode* node = &m_out.rootNode;
    for (const std::string& part : sfSplitPath(path)) {
      if (!line.checkName(part)) return false;
      auto it = std::find_if(node->children.begin(), node->children.end(),
                             [&](const SFModuleDataNode& n) { return n.name == part; });
      if (it == node->children.end()) {
        node->children.emplace_back();
        node->children.back().name = part;
        // The iterator is taken again after the append, since growing the vector can invalidate
        // the old one.
        it = node->children.end() - 1;
      }
      // The pointer stays good for the rest of the walk because later steps grow only this node's
      // own child list, not the list that holds it.
      node = &*it;
    }
    return true;
  }

  // Adds a layer to its group, creating the group if needed, and makes it the target of the image
  // and hit lines that follow.
  bool layer(DescriptionLine& line) {
    std::string path, id;
    if (!line.word(path, "the group path") || !line.name(id, "the layer id")) return false;
    SFModuleDataGroup* group = groupAt(line, path);
    if (!group) return false;
    // Ids must be unique only within one group; the same id may stand in two groups.
    for (const auto& known : group->layers) {
      if (known->id == id) return line.fail("layer [" + id + "] is listed twice in its group");
    }
    auto layer = std::make_unique<ZelkSFLayer>();
    layer->id = id;
    for (SFLayerImage* block : {&layer->mainImage, &layer->overlayImage, &layer->maskImage}) {
      block->alpha = 1.0f;
    }
    std::string option;
    while (line.option(option)) {
      if (option == "text") {
        line.name(layer->text, "the text key");
      } else if (option == "style") {
        line.name(layer->style, "the style name");
      } else {
        return line.unknownOption(option, "layer");
      }
    }
    // Taken before the move below empties the local pointer. The layer itself stays at the same
    // address when its owner moves into the vector or the vector grows, so m_last remains usable.
    m_last = layer.get();
    group->layers.push_back(std::move(layer));
    return !line.failed();
  }

  // Fills one of the three image blocks of the last layer. Options left out keep the block's
  // present values, so a second line for the same block changes only what it names.
  bool image(DescriptionLine& line) {
    if (!m_last) return line.fail("image comes after its layer");
    std::string which, texture;
    if (!line.word(which, "the image (main, overlay or mask)")) return false;
    SFLayerImage* block = which == "main"      ? &m_last->mainImage
                          : which == "overlay" ? &m_last->overlayImage
                          : which == "mask"    ? &m_last->maskImage
                                               : nullptr;
    if (!block) return line.fail("unknown image [" + which + "]");
    if (!line.name(texture, "the texture name")) return false;
    block->texture = texture == "-" ? "" : texture;
    std::string option;
    while (line.option(option)) {
      int16_t a = 0, b = 0;
      uint32_t whole = 0;
      if (option == "at") {
        // Both numbers must be read before either is stored, so a pair is never half changed. The
        // pairs are read as 16-bit values.
        if (line.small(a, option) && line.small(b, option)) block->x = a, block->y = b;
      } else if (option == "size") {
        if (line.small(a, option) && line.small(b, option)) block->w = a, block->h = b;
      } else if (option == "pivot") {
        if (line.small(a, option) && line.small(b, option)) block->rx = a, block->ry = b;
      } else if (option == "alpha") {
        line.number(block->alpha, option);
      } else if (option == "blend") {
        if (line.whole(whole, option)) block->blend = whole;
      } else if (option == "order") {
        if (line.whole(whole, option)) block->order = whole;
      } else if (option == "angle") {
        line.number(block->angle, option);
      } else if (option == "fps") {
        line.number(block->fps, option);
      } else if (option == "atlas") {
        if (line.whole(whole, option)) block->atlasFlags = whole;
        // The coordinates follow the flags with no option word between them. After a failure no
        // further number is read.
        for (float& v : block->atlas) {
          if (!line.failed()) line.number(v, option);
        }
      } else {
        return line.unknownOption(option, "image");
      }
    }
    return !line.failed();
  }

  bool hit(DescriptionLine& line) {
    if (!m_last) return line.fail("hit comes after its layer");
    StillFrameHitArea& area = m_last->hitArea;
    std::string option;
    while (line.option(option)) {
      uint32_t whole = 0;
      if (option == "flags") {
        // This replaces the whole flag value, while the name option adds its bit to what is there.
        // describeSfGroup prints flags before name, so the bit survives reading back.
        if (line.whole(whole, option)) area.flags = whole;
      } else if (option == "name") {
        if (line.name(area.name, "the hit image name")) area.flags |= StillFrameHitArea::kHasName;
      } else if (option == "margins") {
        float* margins[] = {&area.marginLeft, &area.marginRight, &area.marginTop,
                            &area.marginBottom};
        for (float* v : margins) {
          if (!line.failed()) line.number(*v, option);
        }
      } else if (option == "point") {
        if (line.number(area.cx, option)) line.number(area.cy, option);
      } else {
        return line.unknownOption(option, "hit");
      }
    }
    return !line.failed();
  }

  // Layers sorted by id with the index array keeping the line order; the
  // child groups sorted by name.
  static void finishGroup(SFModuleDataGroup& group) {
    // Lines with ids c, a, b give order {1, 2, 0}: the line number for each sorted place. numberOf
    // is the reverse, {2, 0, 1}: the sorted place for each line. It becomes the index array, so
    // walking it visits c, a, b again.
    std::vector<size_t> order(group.layers.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return group.layers[a]->id.compare(group.layers[b]->id) < 0;
    });
    std::vector<std::unique_ptr<ZelkSFLayer>> sorted;
    std::vector<int32_t> numberOf(group.layers.size());
    for (size_t n = 0; n < order.size(); ++n) {
      numberOf[order[n]] = int32_t(n);
      sorted.push_back(std::move(group.layers[order[n]]));
    }
    group.layers = std::move(sorted);
    group.indexArray = numberOf;
    for (size_t k = 0; k < numberOf.size(); ++k) {
      // Each layer also stores its own line number: in the example, c sits at place 2 and gets
      // index 0.
      group.layers[size_t(numberOf[k])]->index = int32_t(k);
    }
    std::stable_sort(group.children.begin(), group.children.end(),
                     [](const auto& a, const auto& b) { return a->name.compare(b->name) < 0; });
    for (size_t k = 0; k < group.children.size(); ++k) {
      // Positions are given after the sort, so they match the stored order.
      group.children[k]->position = int32_t(k);
      finishGroup(*group.children[k]);
    }
  }

  SFModuleDataHeader& m_out;
  bool m_moduleSeen = false;
  // Null until the first layer line; image and hit refuse to run before that. It doesn't own the
  // layer.
  ZelkSFLayer* m_last = nullptr;
};

// Nine significant digits are enough to read any finite float back exactly: 0.1f prints as
// 0.100000001.
std::string sfNumber(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(v));
  return text;
}

std::string sfWord(const std::string& name) { return name.empty() ? "-" : name; }

// Prints every option, also those at their starting values, so reading back doesn't depend on the
// parser's defaults.
void describeSfImage(const char* which, const SFLayerImage& b, std::ostream& out) {
  out << "image " << which << " " << sfWord(b.texture) << " at " << b.x << " " << b.y << " size "
      << b.w << " " << b.h << " alpha " << sfNumber(b.alpha) << " blend " << b.blend << " order "
      << b.order << " pivot " << b.rx << " " << b.ry << " angle " << sfNumber(b.angle) << " fps "
      << sfNumber(b.fps) << " atlas " << b.atlasFlags;
  for (float v : b.atlas) out << " " << sfNumber(v);
  out << "\n";
}

void describeSfGroup(const SFModuleDataGroup& group, const std::string& path, std::ostream& out) {
  const std::string where = path.empty() ? "." : path;
  if (!path.empty()) out << "group " << path << "\n";
  // Goes through the index array and not the stored order, so the parser rebuilds the same array
  // from the printed lines. Each entry must be a valid place in group.layers; it isn't checked
  // here.
  for (int32_t number : group.indexArray) {
    const ZelkSFLayer& layer = *group.layers[size_t(number)];
    out << "layer " << where << " " << layer.id;
    if (!layer.text.empty()) out << " text " << layer.text;
    if (!layer.style.empty()) out << " style " << layer.style;
    out << "\n";
    // The image and hit lines must come directly after their layer line, since the parser ties
    // them to the last layer.
    describeSfImage("main", layer.mainImage, out);
    describeSfImage("overlay", layer.overlayImage, out);
    describeSfImage("mask", layer.maskImage, out);
    const StillFrameHitArea& a = layer.hitArea;
    out << "hit flags " << a.flags;
    if (!a.name.empty()) out << " name " << a.name;
    out << " margins " << sfNumber(a.marginLeft) << " " << sfNumber(a.marginRight) << " "
        << sfNumber(a.marginTop) << " " << sfNumber(a.marginBottom) << " point "
        << sfNumber(a.cx) << " " << sfNumber(a.cy) << "\n";
  }
  for (const auto& child : group.children) {
    describeSfGroup(*child, path.empty() ? child->name : path + "." + child->name, out);
  }
}

// Prints a parent before its children, in stored order. Unlike groups, nodes are not sorted by the
// parser, so the order of these lines is what preserves the order of the children.
void describeSfNode(const SFModuleDataNode& node, const std::string& path, std::ostream& out) {
  for (const SFModuleDataNode& child : node.children) {
    const std::string here = path.empty() ? child.name : path + "." + child.name;
    out << "node " << here << "\n";
    describeSfNode(child, here, out);
  }
}

}  // namespace

bool parseSfDescription(const std::string& text, const std::string& label,
                        SFModuleDataHeader& out, std::ostream& err) {
  out = SFModuleDataHeader();
  SfParser parser(out);
  if (!parseDescriptionLines(text, label, err,
                             [&](const std::vector<std::string>& words, std::string& error) {
                               return parser.parseLine(words, error);
                             })) {
    return false;
  }
  std::string error;
  // This failure concerns the description as a whole, so the message has the label but no line.
  if (!parser.finish(error)) {
    err << "contentgen: " << label << ": " << error << "\n";
    return false;
  }
  return true;
}

void describeSfModuleData(const SFModuleDataHeader& data, std::ostream& out) {
  out << "module " << sfWord(data.codeName) << " " << sfWord(data.className) << "\n";
  if (!data.root->name.empty()) out << "root " << data.root->name << "\n";
  if (!data.rootNode.name.empty()) out << "root_node " << data.rootNode.name << "\n";
  describeSfGroup(*data.root, "", out);
  describeSfNode(data.rootNode, "", out);
}
