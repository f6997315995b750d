// The text part of an interface item: the text it shows (narrow or wide),
// the name of its text style and its scale, and the glyph records the text
// layout makes of it. Setting a text lays it out at once, sizes and aligns
// the item to the result and makes the image slot show the font's texture.
// The item's shadow (offset, size change and colour) is stored with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/still_frame_draw_record.h"

class DataStream;
class FieldReader;
class ScriptVariable;
class StillFrameScriptDataItem;

class StillFrameText {
 public:
  static constexpr uint32_t kAuto = 0x1;  // the item takes the text's width
  static constexpr size_t kStyleMax = 127;
  static constexpr const char* kDefaultStyle = "console";

  explicit StillFrameText(StillFrameScriptDataItem& owner) : m_owner(owner) {}

  // The script "setText" forms: a scale of 0 or less keeps the scale, an
  // empty style keeps the style.
  bool setText(const char* text, float newScale, const char* newStyle);
  bool setWideText(const ScriptVariable* variable, float newScale, const char* newStyle);
  // The common body: either text may be null, not both.
  bool set(const char16_t* wide, const char* narrow, float newScale, const char* newStyle);
  // The stored text set again with the stored scale and style; false
  // without one (script "updateText").
  bool relayout();
  // Store the text without a layout (the style engine): the other kind of
  // text freed and one zeroed symbol record appended.
  bool storeNarrow(const char* text);
  bool storeWideFromVariable(const ScriptVariable* variable);
  // Scale 1, style "console", no symbols, flags 0, the visible range 0..1;
  // the texts stay.
  void reset();
  // Frees the symbols and both texts and releases the image slot's source.
  void release();
  // The image slot shows "ProcWhiteMap"; false when that fails.
  bool showWhite();

  bool hasText() const { return !narrowText.empty() || !wideText.empty(); }

  // Block 12 (written with its layout only when there is a symbol record)
  // and block 13 (the shadow) of the item record.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  int32_t writeShadow(DataStream& stream) const;
  int32_t readShadow(DataStream& stream);

  float scale = 1.0f;
  std::string style = kDefaultStyle;
  std::vector<ParticleQuad> symbols;
  std::string narrowText;
  std::u16string wideText;
  uint32_t flags = 0;
  float layoutWidth = 0.0f;
  float textStart = 0.0f;
  float textEnd = 1.0f;

 private:
  // Block 12 after its flag byte, taken whole or not at all.
  int32_t readLayout(FieldReader& r);

  StillFrameScriptDataItem& m_owner;
};
