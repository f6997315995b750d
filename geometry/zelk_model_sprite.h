// Sprite model data (model kind 1): the named elements of one sprite screen,
// each naming the texture that shows it, all held in the ".sprite" header;
// and the sprite kind's resource object, which owns the model that header
// holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/zelk_model.h"
#include "render/render_resource_kinds.h"

// One element. The sprite object uses the name and the texture; the
// placement fields are carried through reads, writes and descriptions.
struct SpriteElementData {
  enum Flag : uint32_t {
    kAnimated = 0x1,
    kHasAlpha = 0x2,
  };
  // The least a stored element takes: two empty texts and the fixed fields.
  static constexpr int32_t kMinRecordBytes = 2 + 2 + 4 * 2 + 4 + 4;

  std::string name;     // at most 127 characters, case as stored
  std::string texture;  // at most 127 characters
  int16_t x = 0;
  int16_t y = 0;
  int16_t dx = 0;
  int16_t dy = 0;
  float depth = 0.0f;
  uint32_t flags = 0;
};

class ZelkModelSprite : public ZelkModel {
 public:
  ZelkModelSprite();
  ~ZelkModelSprite() override;

  uint32_t modelKind() const override { return ZelkModelKind_Sprite; }
  uint32_t reservedQuery() const override { return 0; }
  void releaseData() override {}
  bool allocate(const char*) override { return true; }
  bool deallocate(int) override { return true; }
  bool isAllocatable() const override { return true; }
  bool resetAllocated() override { return true; }
  void describeXml(XmlNode& node) const override;
  // A sprite has no size of its own: the zero vector.
  Vector3 computeSize() const override { return Vector3(); }
  bool registerLights(const char*) override { return true; }
  bool validateTextures() override { return true; }
  // Empties the element array; true.
  bool release() override;
  void releaseUnusedDeviceData() override {}
  // The element list in header mode; nothing, and 0, in data mode.
  int32_t read(DataStream& stream, bool headerMode, const char* modelName) override;
  int32_t write(DataStream& stream, bool headerMode) override;

  int32_t elementCount() const { return int32_t(elements.size()); }
  // Null for an index outside 0 .. count - 1.
  const SpriteElementData* element(int32_t index) const;
  // The index of the first element whose name equals `name` byte for byte,
  // or -1. Callers lower-case what they look for themselves.
  int32_t findElement(const char* name) const;

  std::vector<SpriteElementData> elements;
};

// The sprite kind's resource object: the model read from a ".sprite" file
// through the model header reader. The file may hold a model of another
// kind; `sprite()` answers only a kind-1 model.
class SpriteModelData : public ZelkSpriteData {
 public:
  explicit SpriteModelData(ZelkModel* model) : m_model(model) {}
  ~SpriteModelData() override;
  SpriteModelData(const SpriteModelData&) = delete;
  SpriteModelData& operator=(const SpriteModelData&) = delete;

  ZelkModel* model() const { return m_model; }
  // The model as sprite data; null when it is not of kind 1.
  ZelkModelSprite* sprite() const;

  void freeData() override;
  bool allocate(const char* name) override;
  void releaseAllocation(int flag) override;
  void prepareDelete(const char* name) override;

 private:
  ZelkModel* m_model;  // owned
};

// The sprite data of a sprite holder's resource; null when there is none or
// it is not of kind 1.
ZelkModelSprite* spriteModelOf(const ZelkSpriteData* resource);

// Makes the sprite resource kind read its headers with `readModelHeader`.
void installSpriteHeaderReader();
