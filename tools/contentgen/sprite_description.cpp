// The parser of the readable sprite description and the sprite builder.
#include "tools/contentgen/sprite_description.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "geometry/zelk_model_sprite.h"
#include "tools/contentgen/description_lines.h"

namespace {

using SpriteLine = DescriptionLine;

// Fills the caller's SpriteDescription in place, one line at a time. parseLine chooses by the
// first word and leaves element lines to element(). The names and the position flag are remembered
// from line to line to find repeats, so one parser has to serve the whole text, and the
// description it refers to must outlive it.
class SpriteParser {
 public:
  explicit SpriteParser(SpriteDescription& out) : m_out(out) {}

  // Needs at least one word, as words[0] is read unchecked. The result hangs on the line's error
  // text, not on `ok` alone: an empty error means the line was accepted.
  bool parseLine(const std::vector<std::string>& words, std::string& error) {
    SpriteLine line(words);
    const std::string& statement = words[0];
    bool ok = false;
    if (statement == "source_position") {
      if (m_positionSeen) {
        line.fail("source_position is given twice");
      } else {
        m_positionSeen = true;
        // The && chain stops at the first coordinate that is refused, so y and z are not tried
        // after a bad x.
        ok = line.number(m_out.sourcePosition.x, statement) &&
             line.number(m_out.sourcePosition.y, statement) &&
             line.number(m_out.sourcePosition.z, statement);
      }
    } else if (statement == "element") {
      ok = element(line);
    } else {
      line.fail("unknown statement [" + statement + "]");
    }
    line.finish(ok, statement);
    error = line.error();
    return error.empty();
  }

 private:
  bool element(SpriteLine& line) {
    SpriteElementDescription e;
    if (!line.name(e.name, "the element name")) return false;
    if (e.name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
      return line.fail("the element name [" + e.name + "] has capitals: it could not be found");
    }
    // insert both records the name and tells whether it was new, so the second line with the same
    // name fails here.
    if (!m_names.insert(e.name).second) return line.fail("element [" + e.name + "] is listed twice");
    std::string option;
    // The results of the reads inside the loop are not looked at; a refusal stays in the line's
    // error and is picked up after the loop.
    while (line.option(option)) {
      if (option == "texture") {
        line.name(e.texture, "the texture name");
      } else if (option == "at") {
        if (line.small(e.x, option)) line.small(e.y, option);
      } else if (option == "size") {
        if (line.small(e.dx, option)) line.small(e.dy, option);
      } else if (option == "depth") {
        line.number(e.depth, option);
      } else if (option == "animated") {
        e.animated = true;
      } else if (option == "alpha") {
        e.alpha = true;
      } else {
        line.fail("unknown option [" + option + "] for element");
      }
    }
    // The element joins the description only after this test and the texture test, so a refused
    // line never leaves a half-filled element behind.
    if (!line.error().empty()) return false;
    if (e.texture.empty()) return line.fail("element [" + e.name + "] needs a texture");
    m_out.elements.push_back(std::move(e));
    return true;
  }

  SpriteDescription& m_out;
  std::set<std::string> m_names;
  bool m_positionSeen = false;
};

}  // namespace

bool parseSpriteDescription(const std::string& text, const std::string& label,
                            SpriteDescription& out, std::ostream& err) {
  // Clears what the caller had before the parser takes its reference, so elements of an earlier
  // parse are not mixed in.
  out = SpriteDescription();
  SpriteParser parser(out);
  return parseDescriptionLines(text, label, err,
                               [&](const std::vector<std::string>& words, std::string& error) {
                                 return parser.parseLine(words, error);
                               });
}

// Elements are appended in the order of the description. The sprite has to come in empty, because
// any elements it already had would stay in front of the new ones.
void buildSprite(const SpriteDescription& description, ZelkModelSprite& sprite) {
  // The source position lives in slots 9 to 11 of the header block; the other slots are left as
  // they are.
  sprite.headerBlock[9] = description.sourcePosition.x;
  sprite.headerBlock[10] = description.sourcePosition.y;
  sprite.headerBlock[11] = description.sourcePosition.z;
  for (const SpriteElementDescription& e : description.elements) {
    SpriteElementData element;
    element.name = e.name;
    element.texture = e.texture;
    element.x = e.x;
    element.y = e.y;
    element.dx = e.dx;
    element.dy = e.dy;
    element.depth = e.depth;
    // The flags are added with |=, so bits a new element starts with are kept.
    if (e.animated) element.flags |= SpriteElementData::kAnimated;
    if (e.alpha) element.flags |= SpriteElementData::kHasAlpha;
    sprite.elements.push_back(element);
  }
}
