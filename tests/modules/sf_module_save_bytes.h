// Saved module payloads written byte by byte from the payload's field
// table, for the save and load tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "modules/sf_module_script.h"
#include "tests/modules/sf_module_bytes.h"

inline void smtPutFloats(std::string& out, std::initializer_list<float> values) {
  for (float v : values) sf_bytes::put(out, v);
}

// The payload of an item-less module, from the field table: object flags,
// order, tag, flags, clip, the transform block, alpha, both matrices,
// inherited alpha, three texts, empty item and forgotten lists, the
// animations (their count and records, none by default),
// one delayed call, no variables, one child, the top module and the box.
inline std::string smtGoldenPayload(uint32_t objectFlags, const std::string& owner,
                                    const std::string& animations = std::string(4, '\0')) {
  std::string b;
  sf_bytes::put(b, objectFlags);
  sf_bytes::put(b, uint32_t(5));
  sf_bytes::put(b, uint32_t(0xFFFFFFFE));  // tag -2
  sf_bytes::put(b, uint32_t(SFModuleScript::kSleeping));
  smtPutFloats(b, {1, 2, 3, 4});
  // Transform: x y rx ry w h angle angular; six adds; addX addY addCX addCY
  // addAngle; wave offset, reserved, part wave offset; cut x y; wave x y
  // angle; six multipliers; three wave multipliers; no wave terms.
  smtPutFloats(b, {10, 20, 0, 0, 64, 64, 0, 0});
  smtPutFloats(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  smtPutFloats(b, {0, 0, 0, 0, 0});
  smtPutFloats(b, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  sf_bytes::put(b, uint32_t(0));
  smtPutFloats(b, {0.5f});
  smtPutFloats(b, {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9});  // base matrix
  smtPutFloats(b, {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0});  // parent matrix
  smtPutFloats(b, {0.25f});
  sf_bytes::putName(b, "kid");
  sf_bytes::putName(b, owner);
  sf_bytes::putName(b, "");
  sf_bytes::put(b, uint32_t(0));  // items
  sf_bytes::put(b, uint32_t(0));  // forgotten items
  b += animations;
  sf_bytes::put(b, uint32_t(1));  // delayed calls
  sf_bytes::putName(b, "~f");
  sf_bytes::putName(b, "a");
  sf_bytes::putName(b, "");
  sf_bytes::put(b, 1.5);
  sf_bytes::put(b, uint8_t(0));
  sf_bytes::put(b, uint32_t(0));  // variables
  sf_bytes::put(b, uint32_t(1));
  sf_bytes::put(b, uint32_t(7));
  sf_bytes::put(b, uint32_t(9));  // top module
  smtPutFloats(b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  return b;
}
