// Item styles: named sets of item settings kept as tables "style.text.<style>"
// of the global script variables. A table's columns are the substyles and
// its rows the keys; applying "button.pressed" applies every row of column
// "pressed" of "style.text.button" that has a value. The item's setStyle and
// setStyleAnimated (still_frame_style.cpp) drive one application; the keys
// themselves are applied in still_frame_style_keys.cpp.
#pragma once

#include <cstdint>
#include <string>

class ScriptVariable;
class StillFrameEffect;
class StillFrameScriptDataItem;
class StillFrameText;
struct VariableRange;

// The text part that the keys "size" and "font" and the texts of setStyle
// reach: the item's.
StillFrameText* styleTextPart(StillFrameScriptDataItem& item);

// Marks of field names and easing texts: '&' 1, '@' 2, '~' 4, '?' 8, '#' 16.
constexpr uint32_t kStyleMarkRandom = 16;
// Removes the marks (repeated) at either end of `text` and returns their
// flags.
uint32_t takeStyleMarks(std::string& text);
// The marks of `flags` in the order '&', '@', '~', '?', '#'.
std::string styleMarkPrefix(uint32_t flags);

// One application of a substyle column to an item.
struct StillFrameStyleContext {
  StillFrameScriptDataItem& item;
  ScriptVariable& table;
  int32_t column;
  // The full name as given ("button.pressed").
  const char* styleName;
  float timeScale;
  // Drawn once per application: r1 for every duration and delay, r2 handed
  // to every tween as its phase.
  float r1;
  float r2;

  // The cell of `key` in the column; null when missing or empty.
  ScriptVariable* cell(const char* key) const;
  bool has(const char* key) const { return cell(key) != nullptr; }
  // A ranged value, its drawn value, a text, a truth value: false (and
  // `out` untouched) when the cell is missing or empty.
  bool range(const char* key, VariableRange& out) const;
  bool value(const char* key, float& out) const;
  bool text(const char* key, std::string& out) const;
  bool flag(const char* key, bool& out) const;
};

// The keys from "size" to "cast2mask" in their order. `textPassed`: a text
// came with the call. False after a stopping failure (logged); a text that
// could not be set again clears `textResult` and the keys go on.
bool applyStyleKeys(const StillFrameStyleContext& style, bool textPassed, bool& textResult);

// The tesselation text "W*H*Flags" (empty: none). False, logged, for a text
// without '*' and for sizes that are negative or pass `maxSquare`; the
// tesselation is cleared then.
bool applyStyleTesselation(StillFrameEffect& effect, const char* text, int32_t maxSquare);

// The wave rows "wave%s_%s" and "wave%i%s_%s": the item's wave list is
// replaced when a complete row triple is found.
void applyStyleWaves(const StillFrameStyleContext& style);
