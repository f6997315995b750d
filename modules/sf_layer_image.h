// One image of a module layer (main, overlay or mask) as the module data
// file stores it: a fixed block of 192 bytes, and the length-prefixed names
// every record of the file uses.
#pragma once

#include <cstdint>
#include <string>

class FieldReader;

// Names of module data keep at most this many characters.
constexpr size_t kSfNameMax = 127;

struct SFLayerImage {
  static constexpr int32_t kBlockBytes = 192;
  static constexpr int32_t kTextureBytes = 128;
  // The value of `blend` that makes an item image additive.
  static constexpr uint32_t kBlendAdditive = 7;

  std::string texture;  // empty: the image is absent
  int32_t x = 0, y = 0, w = 0, h = 0;
  float alpha = 0.0f;
  uint32_t blend = 0;
  uint32_t order = 0;
  int32_t rx = 0, ry = 0;
  float angle = 0.0f;
  float fps = 0.0f;  // 0: a still texture
  uint32_t atlasFlags = 0;
  float atlas[4] = {};  // uMin, vMin, uMax, vMax

  bool present() const { return !texture.empty(); }
  // The block field by field; the texture name ends at its first zero byte
  // and keeps at most 127 characters.
  void read(FieldReader& r);
};

// A u16 length and that many bytes: a name over 127 characters keeps its
// first 127 and the rest is skipped; a length past the bytes left fails.
FieldReader& readSfName(FieldReader& r, std::string& out);
