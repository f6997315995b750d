// Applying a style to an item: the name checks and table lookups, the
// texts, the keys (still_frame_style_keys.cpp), the tween rows of every
// tween field, single-field mode, and the animated form that eases each
// changed field from its old value.
#include "ui/still_frame_style.h"

#include <cstring>
#include <string>

#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/random.h"
#include "script/script_errors.h"
#include "script/script_variables.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_text.h"
#include "ui/still_frame_tween_fields.h"

namespace {

// Limit in characters for two things: a longer style name is cut to it, and a marked field name
// that exceeds it loses its marks.
constexpr size_t kSfStyleNameMax = 127;
// The tween fields after "mul_inv_height" that setStyleAnimated eases.
const char* const kSfStyleAnimatedFields[] = {
    "cwidth", "cheight", "cx", "cy", "rx", "ry",  // placement
    "angle", "short_angle", "angular",  // rotation
    "max_alpha", "render_alpha_mult", "red", "green", "blue", "brightness",  // colour
    "order", "ppower", "text_start", "text_end", "image_scroll_mult",  // others
    "wave_mult", "wave_offset", "cloth_wave_mult", "cloth_wave_offset",  // waves
    "symbol_wave_mult", "symbol_wave_offset",  // text waves
    "shadow_dx", "shadow_dy", "shadow_dw", "shadow_dh",  // shadow placement
    "shadow_red", "shadow_green", "shadow_blue", "shadow_alpha",  // shadow colour
    "texture_x", "texture_y", "texture_dx", "texture_dy",  // image slot
    "module_cw", "cut_x", "cut_y", "clip_x", "clip_y", "clip_w", "clip_h"};
// "add_x" to "mul_inv_height" are always eased.
constexpr int kSfStyleAlwaysAnimated = 17;

// The first 17 indices pass without a name check, so this relies on the order of the tween field
// table: a field inserted before "mul_inv_height" there needs the count raised. Later fields are
// matched by name and may move freely.
bool sfStyleAnimatedField(int index) {
  if (index < kSfStyleAlwaysAnimated) return true;
  const char* name = tweenFieldName(index);
  if (!name) return false;
  for (const char* f : kSfStyleAnimatedFields) {
    if (std::strcmp(f, name) == 0) return true;
  }
  return false;
}

// With t = 0.25 a range of 2 to 4 gives 2.5. Callers pass the r1 of the application, so fields
// with equal ranges get equal times, while sfStyleDraw picks anew on each call.
float sfStyleLerp(const VariableRange& r, float t) { return r.low + t * (r.high - r.low); }
float sfStyleDraw(const VariableRange& r) { return float(randomInRange(r.low, r.high)); }

std::string sfStyleKey(const char* prefix, const char* field) {
  return std::string(prefix) + field;
}

// A marked field name for the tween; the plain one when the marks do not fit.
std::string sfStyleMarkedField(uint32_t marks, const std::string& field) {
  std::string marked = styleMarkPrefix(marks);
  if (marked.size() + field.size() > kSfStyleNameMax) {
    logError("Can't add string to start : Out of pre-allocated buffer size");
    return field;
  }
  return marked + field;
}

// Single-field mode: the field tweened to *value by the style's easing,
// duration and delay for it.
bool sfStyleSingleField(const StillFrameStyleContext& style, const char* markedField,
                        const float* value, const float* startValue, bool report) {
  // The marks come off first because the "tw_" key is built from the plain field name; they are
  // put back in front for setTween.
  std::string field = markedField;
  uint32_t marks = takeStyleMarks(field);
  std::string easing;
  VariableRange time;
  const bool hasEasing = style.text(sfStyleKey("tw_", field.c_str()).c_str(), easing);
  // Both the field's easing and the shared "tw_time" row are required. Without them no tween is
  // set, and the failure is reported only if the caller asked for it.
  if (!hasEasing || !style.range("tw_time", time)) {
    if (report && debugSwitch(DEBUG_SF_STYLE_LOG)) {
      reportScriptError("(%s) setStyle(%s): Expected Tween mode and time for field [%s]",
                        style.item.name.c_str(), style.styleName, markedField);
    }
    return false;
  }
  VariableRange delay;
  style.range("tw_delay", delay);
  // Marks from the field name and from the easing text are merged, so either place can ask for the
  // random draw.
  marks |= takeStyleMarks(easing);
  const std::string marked = sfStyleMarkedField(marks, field);
  const int index = tweenFieldIndex(field.c_str());
  // Without a value the tween ends at what the field holds now.
  const float end = value ? *value : tweenFieldGetter(index, style.item);
  const bool random = (marks & kStyleMarkRandom) != 0;
  float duration = random ? sfStyleDraw(time) : sfStyleLerp(time, style.r1);
  float wait = random ? sfStyleDraw(delay) : sfStyleLerp(delay, style.r1);
  if (style.timeScale > 0.0f) {
    delay.low *= style.timeScale;
    delay.high *= style.timeScale;
    wait = sfStyleDraw(delay);
  }
  // The zero is only a filler: without a start value setTween gets a null pointer instead of this
  // range.
  const TweenRange from(startValue ? *startValue : 0.0f);
  return style.item.effect.setTween(wait, style.r2, marked.c_str(), easing.c_str(), TweenRange(end),
                                    TweenRange(time.low, time.high, duration),
                                    startValue ? &from : nullptr);
}

// The tween rows of every field in table order; false when a field has
// rows but no easing or "tw_time" (later fields are left).
bool sfStyleTweenRows(const StillFrameStyleContext& style) {
  // A non-empty cell under one of these prefixes is enough to give the field a tween. "tw_" is
  // left out, since an easing alone starts nothing here.
  static const char* const kPresence[] = {"tv_",  "tn_",  "tdv_",  "tdn_",
                                          "tmv_", "tmn_", "time_", "delay_"};
  for (int i = 0; i < kTweenFieldCount; ++i) {
    const char* field = tweenFieldName(i);
    bool any = false;
    for (const char* p : kPresence) {
      if (style.has(sfStyleKey(p, field).c_str())) {
        any = true;
        break;
      }
    }
    if (!any) continue;
    std::string easing;
    VariableRange time;
    // "tw_time" is needed even when the field has its own "time_" row. Tweens already set for
    // earlier fields stay in place when this returns false.
    if (!style.text(sfStyleKey("tw_", field).c_str(), easing) || !style.has("tw_time")) {
      if (debugSwitch(DEBUG_SF_STYLE_LOG)) {
        reportScriptError(
            "(%s) setStyle(%s): Expected Absolette Tween mode and time for field [%s]",
            style.item.name.c_str(), style.styleName, field);
      }
      return false;
    }
    // Read once, so the start and the end below are both worked out from the same value.
    const float current = tweenFieldGetter(i, style.item);
    VariableRange r;
    float m = 0.0f;
    TweenRange from(current);
    if (style.range(sfStyleKey("tv_", field).c_str(), r)) {
      from = TweenRange(r.low, r.high, r.value);
    } else {
      float start = current;
      // Reached only without a "tv_" row. The factor comes before the offset: a current value of
      // 10 with "tmv_" 2 and "tdv_" 5 starts at 25.
      if (style.value(sfStyleKey("tmv_", field).c_str(), m)) start *= m;
      if (style.value(sfStyleKey("tdv_", field).c_str(), m)) start += m;
      from = TweenRange(start);
    }
    TweenRange to(current);
    if (style.range(sfStyleKey("tn_", field).c_str(), r)) {
      to = TweenRange(r.low, r.high, r.value);
    } else {
      // The end is also based on the current value, not on the start just computed: 10 with "tmn_"
      // 0.5 and "tdn_" 1 ends at 6.
      float end = current;
      if (style.value(sfStyleKey("tmn_", field).c_str(), m)) end *= m;
      if (style.value(sfStyleKey("tdn_", field).c_str(), m)) end += m;
      to = TweenRange(end);
    }
    // The field's own row wins over the shared one; the delay below is chosen the same way.
    if (!style.range(sfStyleKey("time_", field).c_str(), time)) style.range("tw_time", time);
    VariableRange delay;
    if (!style.range(sfStyleKey("delay_", field).c_str(), delay)) style.range("tw_delay", delay);
    // Only the delay is scaled, not the duration: a scale of 2 turns 0.5 to 1 into 1 to 2. Zero or
    // a negative scale leaves it as the style has it.
    if (style.timeScale > 0.0f) {
      delay.low *= style.timeScale;
      delay.high *= style.timeScale;
    }
    const uint32_t marks = takeStyleMarks(easing);
    const bool random = (marks & kStyleMarkRandom) != 0;
    const float duration = random ? sfStyleDraw(time) : sfStyleLerp(time, style.r1);
    const float wait = random ? sfStyleDraw(delay) : sfStyleLerp(delay, style.r1);
    style.item.effect.setTween(wait, style.r2, sfStyleMarkedField(marks, field).c_str(),
                               easing.c_str(), to, TweenRange(time.low, time.high, duration),
                               &from);
  }
  return true;
}

}  // namespace

StillFrameText* styleTextPart(StillFrameScriptDataItem& item) { return &item.text; }

// Strips marks from both ends of the text and returns them as bits, in the order of kMarks from
// bit 0. "&~x#" becomes "x" and gives 1 + 4 + 16 = 21. Marks inside the text stay, and a text made
// only of marks ends up empty.
uint32_t takeStyleMarks(std::string& text) {
  static const char kMarks[] = "&@~?#";
  uint32_t flags = 0;
  auto markBit = [](char c) -> uint32_t {
    const char* at = std::strchr(kMarks, c);
    // strchr also finds the closing zero of kMarks, so a zero character has to be ruled out
    // separately.
    return c && at ? 1u << (at - kMarks) : 0u;
  };
  size_t begin = 0;
  while (begin < text.size() && markBit(text[begin])) flags |= markBit(text[begin++]);
  size_t end = text.size();
  while (end > begin && markBit(text[end - 1])) flags |= markBit(text[--end]);
  text = text.substr(begin, end - begin);
  return flags;
}

// The reverse of takeStyleMarks, except that all marks go in front and in table order: 21 gives
// "&~#". The two mark strings must stay identical.
std::string styleMarkPrefix(uint32_t flags) {
  static const char kMarks[] = "&@~?#";
  std::string out;
  for (int i = 0; i < 5; ++i) {
    if (flags & (1u << i)) out += kMarks[i];
  }
  return out;
}

// The table holds columns and each column holds its cells by row. A missing row, a column too
// short for it and an empty cell all give null, so a blank cell counts as no setting.
ScriptVariable* StillFrameStyleContext::cell(const char* key) const {
  const int32_t row = ScriptVariables::findRow(&table, key);
  if (row < 0 || column < 0 || column >= table.childCount()) return nullptr;
  ScriptVariable& col = table.child(column);
  if (row >= col.childCount()) return nullptr;
  ScriptVariable& c = col.child(row);
  return c.isEmpty() ? nullptr : &c;
}

bool StillFrameStyleContext::range(const char* key, VariableRange& out) const {
  return ScriptVariables::cellToRange(cell(key), out);
}

// On failure the output is left untouched, which lets callers keep a value they set beforehand.
bool StillFrameStyleContext::value(const char* key, float& out) const {
  VariableRange r;
  if (!range(key, r)) return false;
  out = r.value;
  return true;
}

bool StillFrameStyleContext::text(const char* key, std::string& out) const {
  return ScriptVariables::cellToString(cell(key), out);
}

bool StillFrameStyleContext::flag(const char* key, bool& out) const {
  return ScriptVariables::cellToBool(cell(key), out);
}

// Checks and splits the name, finds the table and column, and sets a passed text first. Then it
// either tweens the one given field or applies the keys followed by the tween rows. A failure part
// way does not undo the steps already taken.
bool StillFrameScriptDataItem::setStyle(float timeScale, const char* styleName,
                                        const char16_t* wideText, const char* narrowText,
                                        const char* field, const float* value,
                                        const float* startValue, bool report) {
  if (flags & kForgotten) return false;
  // Drawn once per application: r1 places the durations and delays within their ranges, and r2
  // goes to every setTween call.
  const float r1 = float(randomUnit());
  const float r2 = float(randomUnit());
  if (!styleName || !styleName[0]) {
    return reportScriptError("(%s) setStyle(NULL): Expected not-empty style name", name.c_str());
  }
  // Stored before the checks below, so the item keeps the name even when the style turns out to be
  // invalid or not found.
  style = styleName;
  if (style.size() > kSfStyleNameMax) style.resize(kSfStyleNameMax);
  // The last dot separates table and column: "menu.button.over" is column "over" of table
  // "menu.button". A name without a dot, or with its only dot in front, is refused.
  const size_t dot = style.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return logError("Stillframe: invalid style name [%s] for stillframe [%s]", style.c_str(),
                    name.c_str());
  }
  const std::string tableName = style.substr(0, dot);
  const std::string columnName = style.substr(dot + 1);
  ScriptVariable* table = nullptr;
  if (g_scriptVariables) {
    table = g_scriptVariables->find(VAR_GLOBALS, -1, ("style.text." + tableName).c_str());
  }
  if (!table) {
    return reportScriptError("Style [%s] NOT FOUND  for stillframe [%s]", tableName.c_str(),
                             name.c_str());
  }
  const int32_t column = ScriptVariables::findColumn(table, columnName.c_str());
  if (column < 0) {
    return reportScriptError("Substyle [%s] NOT FOUND in style [%s] for stillframe [%s]",
                             columnName.c_str(), tableName.c_str(), name.c_str());
  }
  // The name may be a copy of `style`, which the next application rewrites.
  const std::string fullName = style;
  const StillFrameStyleContext context{*this, *table, column, fullName.c_str(), timeScale, r1, r2};

  const bool textPassed = wideText || narrowText;
  if (textPassed) {
    // Without a text part no text can be shown.
    StillFrameText* text = styleTextPart(*this);
    if (!text) return false;
    if (wideText && !text->set(wideText, nullptr, 0.0f, "")) return false;
    if (narrowText && !text->set(nullptr, narrowText, 0.0f, "")) return false;
  }
  // Single-field mode ends here, so the style's keys and its other rows are not applied.
  if (field) return sfStyleSingleField(context, field, value, startValue, report);

  // A text failure from the keys is kept apart: the tween rows still run, and it only shows in the
  // final result.
  bool textResult = true;
  if (!applyStyleKeys(context, textPassed, textResult)) return false;
  if (!sfStyleTweenRows(context)) return false;
  return textResult;
}

// Applies the style at once, then compares each eased field with its earlier value and tweens the
// changed ones from old to new. A field that went from 100 to 250 gets a tween starting at 100 and
// ending at 250.
bool StillFrameScriptDataItem::setStyleAnimated(float timeScale, const char* styleName) {
  float before[kTweenFieldCount];
  // Must be taken before setStyle, which overwrites the values the tweens start from.
  for (int i = 0; i < kTweenFieldCount; ++i) before[i] = tweenFieldGetter(i, *this);
  // The name may be this item's own style field, which setStyle rewrites.
  const std::string name = styleName ? styleName : "";
  if (!setStyle(timeScale, styleName ? name.c_str() : nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, true)) {
    return false;
  }
  bool result = true;
  for (int i = 0; i < kTweenFieldCount; ++i) {
    if (!sfStyleAnimatedField(i)) continue;
    float after = tweenFieldGetter(i, *this);
    if (after == before[i]) continue;
    // Each call goes through setStyle again and so draws its own r1 and r2. A changed field
    // without an easing in the style keeps its new value with no tween from here; the loop goes
    // on, but the result becomes false.
    if (!setStyle(timeScale, name.c_str(), nullptr, nullptr, tweenFieldName(i), &after, &before[i],
                  false)) {
      result = false;
    }
  }
  // The tweens are updated within this call rather than left, with the new values already set,
  // until the next regular update.
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime, 0.0);
  effect.updateTweens(frame);
  return result;
}
