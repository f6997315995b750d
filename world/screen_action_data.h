// The content of one screen-actions file: named screens, each holding named
// layers of painted cells over a 320 x 256 grid, both kept sorted by name
// (byte order) so that lookups bisect. Read from and written to the ".as"
// layout, and read from the authored text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/world_data_kinds.h"

class DataStream;
class ModelScene;

struct ScreenActionLayer {
  static constexpr int32_t kColumns = 320;
  static constexpr int32_t kRows = 256;
  // Column-major words: cell (x, y) is bit x % 32 of word (x / 32) * 256 + y.
  static constexpr int32_t kWords = kColumns / 32 * kRows;
  static constexpr size_t kMaxName = 127;
  static constexpr int32_t kHidden = 1;

  ScreenActionLayer() : cells(size_t(kWords), 0u) {}

  // False outside the grid.
  bool cell(int32_t x, int32_t y) const;
  // Nothing outside the grid.
  void setCell(int32_t x, int32_t y, bool value);
  bool hidden() const { return (flags & kHidden) != 0; }
  // Whether the layer takes part in the hit test: the selected quest's
  // state of the object the name names has an action of 0 or more, and a
  // layer named "spr:..." also needs its elements of the screen sprite (the
  // scene's sprite named `screen`) shown. Defined with the hit test
  // (scene_screen_actions.cpp).
  bool isActive(ModelScene* scene, const char* screen) const;

  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  std::string name;
  int32_t order = 0;
  int32_t helpX = 0;
  int32_t helpY = 0;
  float color[3] = {0.0f, 0.0f, 0.0f};
  std::vector<uint32_t> cells;
  int32_t flags = 0;
};

struct ScreenActionScreen {
  // The index of the layer of exactly that name, or -1.
  int32_t findLayer(const char* name) const;
  // At its sorted place; false (nothing inserted) when the name is taken.
  bool insertLayer(ScreenActionLayer layer);

  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  std::string name;
  std::vector<ScreenActionLayer> layers;
};

// The resource object of one ".as" file.
class ScreenActionData : public ZelkSceneActionData {
 public:
  int32_t findScreen(const char* name) const;
  bool insertScreen(ScreenActionScreen screen);

  // The ".as" layout: u32 screen count and the screens. Counts are checked
  // against the bytes left; names over 127 bytes are cut, the surplus
  // skipped; screens and layers go to their sorted places, a repeated name
  // dropped. Bytes read, or negative (the content then is empty).
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const override;
  // The text form (screen, grid, order, help.x, help.y, color.r/g/b, flags
  // and the rows d00 .. d255); messages name `label` and the line. 0.
  int32_t readText(DataStream& stream, const char* label) override;

  std::vector<ScreenActionScreen> screens;
};

// The header reader of the screen-actions kind: a new ScreenActionData
// read from the ".as" layout into `holder.resource`; on a negative result
// the data is freed and the holder left without content.
int32_t readSceneActionData(const char* name, DataStream& stream,
                            ResourceHolder<ZelkSceneActionData>& holder);
void installSceneActionReader();
void removeSceneActionReader();
