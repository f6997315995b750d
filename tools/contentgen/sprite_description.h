// The readable sprite description that `contentgen sprite` turns into a
// ".sprite" header, its parser and the builder of the sprite data. One
// statement a line, words separated by blanks or tabs; a line whose first
// word begins with "#" is a comment and blank lines are skipped.
//   source_position X Y Z        the sprite's source position (default 0 0 0)
//   element NAME texture TEXTURE [at X Y] [size DX DY] [depth D]
//           [animated] [alpha]
//       an element shown by the texture TEXTURE; X Y DX DY are whole numbers
//       from -32768 to 32767 (default 0), D a decimal number (default 0).
//       Element names are 1 to 127 characters without capitals (the sprite
//       object looks them up lower-cased), each listed once; the order of
//       the lines is the order of the elements.
// Options of a statement may come in any order, each at most once.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/vector3.h"

class ZelkModelSprite;

struct SpriteElementDescription {
  std::string name;
  std::string texture;
  int16_t x = 0;
  int16_t y = 0;
  int16_t dx = 0;
  int16_t dy = 0;
  float depth = 0.0f;
  bool animated = false;
  bool alpha = false;
};

struct SpriteDescription {
  Vector3 sourcePosition;
  std::vector<SpriteElementDescription> elements;
};

// Parses a description. False on the first bad line, reported on `err` as
// "contentgen: LABEL line N: ..."; `out` then holds what came before.
bool parseSpriteDescription(const std::string& text, const std::string& label,
                            SpriteDescription& out, std::ostream& err);

// Fills an empty sprite with the description's elements and position.
void buildSprite(const SpriteDescription& description, ZelkModelSprite& sprite);
