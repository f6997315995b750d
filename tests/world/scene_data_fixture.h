// Bytes of scene data files and visibility blocks built field by field in
// the order of their record tables, for the golden and mutation tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/support/le_bytes.h"

// One area "hall" with one box, naming portal 0, excluding "statue" and
// hiding nothing; one portal "gate" into the hall from both sides (the
// sides carry [7] and []), linked to "door", carried 1 2 3, blocking
// portal 0.
inline std::string onePortalBlock() {
  LeBytes b;
  b.u32(1);
  b.text8("hall").u32(1).box(0, 1, -5, 4, 2, 6, 7.5f).list({0});
  b.u32(1).ref(-1, "statue").u32(0);
  b.u32(1);
  b.text8("gate").box(0, 1, 1, 1, 2, 0.25f, 2.25f);
  b.i32(0).list({7}).i32(0).list({});
  b.ref(3, "door").u32(1).u32(2).u32(3).list({}).list({0});
  return b.str();
}

// The empty block: no areas, no portals.
inline std::string emptyBlock() { return LeBytes().u32(0).u32(0).str(); }

// A model property block with no rules: magic, texture set, the four
// light rules, rule count.
inline LeBytes& emptyProperty(LeBytes& b, uint32_t textureSet) {
  return b.u32(0x983FFA05u).u32(textureSet).text8("").text8("day_set").text8("").text8("")
      .u32(0);
}

// A scene "yard" with one model record crate_1 (model "crate" at 2 0 -4,
// texture set 1, day rule "day_set"), one sprite screen_1 (sprite "screen"
// at 0 3 0) and the one-portal block; no lights, no volumes.
inline std::string yardSceneBytes() {
  LeBytes b;
  b.u32(0x9A70DE16u).text8("yard");
  b.u32(1).text8("crate_1").text8("crate").matrix(1, 1, 1, 2, 0, -4);
  emptyProperty(b, 1);
  b.u32(1).text8("screen_1").text8("screen").matrix(2, 2, 2, 0, 3, 0);
  b.u32(0).u32(0);
  b.raw(onePortalBlock());
  return b.str();
}
