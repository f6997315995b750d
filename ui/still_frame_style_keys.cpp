// The keys of a substyle column applied to an item in their fixed order:
// text, colour, shadow, placement, image slot, tesselation, waves, fades,
// post effect, texture and particles.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/argb_color.h"
#include "core/log.h"
#include "core/text_convert.h"
#include "render/video_system.h"
#include "script/script_variables.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_style.h"
#include "ui/still_frame_text.h"
#include "ui/still_frame_tween_fields.h"

namespace {

// "Fail execute string func [%s] for %s [%s]" and its siblings.
bool sfStyleKeyStop(const StillFrameStyleContext& style, const char* kind, const char* operation) {
  // Callers return this result as their own, so a key that fails here ends the walk; keys applied
  // before it stay applied.
  return logError("Fail execute %s func [%s] for %s [%s]", kind, operation, "stillframe",
                  style.item.name.c_str());
}

// The integer part of a number, kept inside the int range (NaN gives 0).
int32_t sfStyleIntPart(float f) {
  // NaN fails both comparisons below and would reach the cast, where converting it to an int is
  // undefined.
  if (std::isnan(f)) return 0;
  // As a float this limit rounds to 2147483648, the first value past the int range. The next float
  // below it, 2147483520, still converts exactly.
  if (f >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(f);
}

// A fraction is cut, not rounded: a parsed 8.9 gives 8. Huge sizes end at the int limits, so their
// product still fits 64 bits.
int32_t sfStyleTesselationSize(const std::string& text) {
  return sfStyleIntPart(parseNumber(text.c_str()));
}

// Brings 64-bit sums and products back to an int by stopping at the nearer limit instead of
// wrapping round to the other sign.
int32_t sfStyleClampToInt(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The four channels are written only after the text has parsed, so a refused text leaves the old
// colour whole. A parsed one replaces alpha too.
bool sfStyleSetColour(float out[4], const std::string& text) {
  ARGBColor c;
  if (!c.parseHalf(text.c_str())) return false;
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
  return true;
}

// Sets one linear tween of `field` towards `to`. Its phase is the application's r2, shared with
// the other fades of the same application. The result of setTween is not looked at, so a fade
// cannot stop the keys.
void sfStyleFade(const StillFrameStyleContext& style, const char* field, float to, float seconds) {
  style.item.effect.setTween(0.0f, style.r2, field, "None.EaseNone", TweenRange(to),
                             TweenRange(seconds), nullptr);
}

// "size" and "font": the stored texts laid out again when either changes or
// a text came with the call.
void sfStyleText(const StillFrameStyleContext& style, bool textPassed, bool& textResult) {
  StillFrameText* text = styleTextPart(style.item);
  // The symbols are the sign that the item shows text; without them the size and font keys have no
  // effect.
  if (!text || text->symbols.empty()) return;
  // Both start from the current values because a missing cell leaves its output untouched: a
  // column with only "size" keeps the font, and one with only "font" keeps the scale.
  float scale = text->scale;
  std::string font = text->style;
  const bool hasSize = style.value("size", scale);
  const bool hasFont = style.text("font", font);
  if (!hasSize && !hasFont) return;
  // Applying the same style again would give the same layout, so it is skipped. A text that came
  // with the call is laid out even then, since it may only have been stored so far.
  if (scale == text->scale && font == text->style && !textPassed) return;
  // Both texts are copied before the first set(), because set() releases the part's wide and
  // narrow texts alike.
  const std::u16string wide = text->wideText;
  const std::string narrow = text->narrowText;
  if (!wide.empty() && !text->set(wide.c_str(), nullptr, scale, font.c_str())) textResult = false;
  if (!narrow.empty() && !text->set(nullptr, narrow.c_str(), scale, font.c_str())) {
    textResult = false;
  }
}

// "particle" (items without glyph records) and the keys that act on the
// particles the item has.
bool sfStyleParticles(const StillFrameStyleContext& style) {
  StillFrameScriptDataItem& item = style.item;
  StillFrameItemParticles& particles = item.particles;
  float v = 0.0f;
  bool b = false;
  std::string s;
  // An item with text symbols skips this key altogether. For the others a missing cell is no
  // failure; only a name that setParticle refuses stops the keys.
  if (item.text.symbols.empty() && style.text("particle", s) && !particles.setParticle(s.c_str())) {
    return sfStyleKeyStop(style, "string", "this->particle.setParticle");
  }
  // Tested after "particle", so the keys below also reach a particle that this same column has
  // just set.
  if (!particles.hasParticle()) return true;
  if (style.flag("particle_pause", b) && !particles.setPaused(b)) {
    return sfStyleKeyStop(style, "bool", "particle.pauseParticle");
  }
  // Only a true value restarts; a false one is the same as no cell.
  if (style.flag("particle_reset", b) && b && !particles.restart()) {
    return sfStyleKeyStop(style, "void", "particle.resetParticle");
  }
  if (style.value("particle_power", v)) particles.mask.power = v;
  if (style.value("particle_border", v)) particles.mask.border = sfStyleIntPart(v);
  if (style.value("particle_order", v)) particles.order = sfStyleIntPart(v);
  // Unlike the other keys, a missing cell counts as false here: a column without "particle_mask"
  // takes kEmit away from an item that has a particle.
  if (!style.flag("particle_mask", b)) b = false;
  if (b) {
    particles.mask.flags |= StillFrameParticleMask::kEmit;
  } else {
    particles.mask.flags &= ~StillFrameParticleMask::kEmit;
  }
  // "particle_play_effect" and "particle_pause_effect" name effects that
  // the particles accept and do nothing with.
  return true;
}

}  // namespace

// Reads "W*H" or "W*H*Flags" and stores the result in the effect. "8*4*lr" gives width 8, height 4
// and flags 1 | 2 = 3; an empty text sets all three to zero and succeeds.
bool applyStyleTesselation(StillFrameEffect& effect, const char* text, int32_t maxSquare) {
  const std::string t = text ? text : "";
  if (t.empty()) {
    effect.tesselationWidth = effect.tesselationHeight = 0;
    effect.tesselationFlags = 0;
    return true;
  }
  // The first and last '*' part the text. When they are the same one, as in "8*4", everything
  // after it is the height and there are no flags.
  const size_t first = t.find('*');
  const size_t last = t.rfind('*');
  if (first == std::string::npos) {
    return logError("Invalid Tesselation setup: [%s]. Expected format W*H*Flags", t.c_str());
  }
  const int32_t width = sfStyleTesselationSize(t.substr(0, first));
  const int32_t height = sfStyleTesselationSize(
      last == first ? t.substr(first + 1) : t.substr(first + 1, last - first - 1));
  // One bit for each edge letter, in any order. Repeating a letter changes nothing, and other
  // characters, capitals included, are passed over.
  uint32_t edges = 0;
  if (last != first) {
    for (size_t i = last + 1; i < t.size(); ++i) {
      switch (t[i]) {
        case 'l':
          edges |= 1;
          break;
        case 'r':
          edges |= 2;
          break;
        case 't':
          edges |= 4;
          break;
        case 'b':
          edges |= 8;
          break;
        default:
          break;
      }
    }
  }
  // 64 bits hold the product of any two int sizes; negative sizes are no
  // area at all and are refused like an oversized one.
  const int64_t square = int64_t(width) * int64_t(height);
  // The sign is tested apart from the product because two negative sizes multiply to a positive
  // one: -4 * -4 would pass as 16.
  if (width < 0 || height < 0 || square > maxSquare) {
    effect.tesselationWidth = effect.tesselationHeight = 0;
    effect.tesselationFlags = 0;
    // The product is clamped because %i takes an int: 100000*100000 is 10000000000 and is printed
    // as 2147483647.
    return logError(
        "\xCF\xF0\xE5\xE2\xFB\xF8\xE5\xED\xE0 \xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xE0\xFF "
        "\xEF\xEB\xEE\xF9\xE0\xE4\xFC \xF2\xE5\xF1\xF1\xE5\xEB\xFF\xF6\xE8\xE8 "
        "\xF1\xEF\xF0\xE0\xE9\xF2\xE0 %i*%i=%i, \xEC\xE0\xEA\xF1\xE8\xEC\xF3\xEC=%i",
        width, height, sfStyleClampToInt(square), maxSquare);
  }
  effect.tesselationWidth = width;
  effect.tesselationHeight = height;
  effect.tesselationFlags = edges;
  return true;
}

// Gathers wave terms for n = 1, 2, 3 and so on. In each round it tries the nine kinds and adds a
// term for every kind whose three rows all have a value. The first n without a complete triple
// ends the walk, so rows for wave 3 are not reached when wave 2 has none.
void applyStyleWaves(const StillFrameStyleContext& style) {
  static const char* const kKinds[] = {"X", "Y", "A", "SX", "SY", "SA", "CX", "CY", "CA"};
  // Remembers that the old list is gone. It is cleared at the first complete triple and not
  // before, so a column without waves leaves the item's waves as they are.
  bool emptied = false;
  // Every n needs rows of its own, so the walk ends with the table's rows.
  for (int n = 1;; ++n) {
    bool found = false;
    for (int32_t kind = 0; kind < 9; ++kind) {
      float p[3];
      // The inner loop stops at the first missing row, so p is completely filled only when this is
      // still true afterwards.
      bool all = true;
      static const char* const kParameters[] = {"length", "speed", "amplitude"};
      for (int i = 0; i < 3 && all; ++i) {
        char key[64];
        // The first wave carries no number: "waveX_length" belongs to n = 1, "wave2X_length" to n
        // = 2. A row named "wave1X_length" is therefore not looked up.
        if (n == 1) {
          std::snprintf(key, sizeof key, "wave%s_%s", kKinds[kind], kParameters[i]);
        } else {
          std::snprintf(key, sizeof key, "wave%i%s_%s", n, kKinds[kind], kParameters[i]);
        }
        all = style.value(key, p[i]);
      }
      if (!all) continue;
      found = true;
      std::vector<StillFrameWaveTerm>& waves = style.item.transform.waves;
      if (!emptied) waves.clear();
      emptied = true;
      StillFrameWaveTerm term;
      // The length is stored as its reciprocal, so 4 becomes 0.25. A zero length becomes 0 instead
      // of a division by zero.
      term.a = p[0] != 0.0f ? 1.0f / p[0] : 0.0f;
      // The stored kind is the position in kKinds, such as 3 for "SX", so reordering that list
      // would change what the terms mean.
      term.kind = kind;
      term.b = p[1];
      term.amplitude = p[2];
      waves.push_back(term);
    }
    if (!found) return;
  }
}

// Walks the keys once, in the order of the statements. Where two keys write the same value the
// later one wins, so moving a line can change how a style looks. A stopping failure undoes nothing
// that was already applied.
bool applyStyleKeys(const StillFrameStyleContext& style, bool textPassed, bool& textResult) {
  StillFrameScriptDataItem& item = style.item;
  StillFrameTransform& t = item.transform;
  StillFrameItemImage& image = item.image();
  float v = 0.0f;
  bool b = false;
  std::string s;

  // Comes first because set() may replace the symbols and move or resize the item; the tests and
  // the offsets below then work on the new layout.
  sfStyleText(style, textPassed, textResult);
  if (StillFrameText* text = styleTextPart(item); text && !text->symbols.empty()) {
    // Goes through the setter that tweens of this field use, so a style and a tween reach the
    // value by the same path.
    if (style.value("text_start", v)) tweenFieldSetter(tweenFieldIndex("text_start"), item, v);
    if (style.value("text_end", v)) tweenFieldSetter(tweenFieldIndex("text_end"), item, v);
  }
  // Comes before the single channels, so a column can give a base colour here and replace one
  // channel with "r", "g", "b" or "a".
  if (style.text("hex", s) && !sfStyleSetColour(item.colour, s)) {
    return sfStyleKeyStop(style, "string", "color.setRGBText");
  }
  // Red, green and blue are stored at half their given value, so 1 becomes 0.5. Alpha below is
  // stored as given.
  if (style.value("r", v)) item.colour[0] = v * 0.5f;
  if (style.value("g", v)) item.colour[1] = v * 0.5f;
  if (style.value("b", v)) item.colour[2] = v * 0.5f;
  if (style.value("a", v)) item.colour[3] = v;
  if (style.value("max_alpha", v)) item.maxAlpha = v;
  if (style.value("render_alpha_mult", v)) item.renderAlphaMult = v;
  if (style.flag("disable_shadow", b)) {
    if (b) {
      item.flags |= StillFrameScriptDataItem::kDisableShadow;
    } else {
      item.flags &= ~StillFrameScriptDataItem::kDisableShadow;
    }
  }
  if (style.flag("high_quality", b)) {
    // The item is hidden only for a true value on a fixed-function device. A true value on another
    // device, like a false one anywhere, clears the flag, so the item shows again.
    if (b && g_video && g_video->device.isFixedFunction()) {
      item.flags |= StillFrameScriptDataItem::kHiddenHighQuality;
      logInfo("Hide SF %s as highquality for fixedpipeline mode", item.name.c_str());
    } else {
      item.flags &= ~StillFrameScriptDataItem::kHiddenHighQuality;
      logInfo("Restore SF %s as NOT highquality", item.name.c_str());
    }
  }
  // Sets only the shadow's alpha. "shex" comes later and writes all four channels, so its alpha
  // replaces this one when a column has both.
  if (style.value("shadow", v)) item.shadowColour[3] = v;
  if (style.text("shex", s) && !sfStyleSetColour(item.shadowColour, s)) {
    return sfStyleKeyStop(style, "string", "this->shadow.color.setRGBText");
  }
  if (style.value("sx", v)) item.shadowDx = v;
  if (style.value("sy", v)) item.shadowDy = v;
  if (style.value("sw", v)) item.shadowDw = v;
  if (style.value("sh", v)) item.shadowDh = v;
  // The four "d" keys add to the current placement, so applying the same column twice moves or
  // grows the item twice.
  if (style.value("dx", v)) t.x += v;
  if (style.value("dy", v)) t.y += v;
  // Half the growth is taken off the position to keep the centre in place: with x 10 and width
  // 100, a "dw" of 20 gives x 0 and width 120.
  if (style.value("dw", v)) {
    t.width += v;
    t.x -= v * 0.5f;
  }
  if (style.value("dh", v)) {
    t.height += v;
    t.y -= v * 0.5f;
  }
  // Relative to the effective order, so it adds up over repeated applications. The sum is made in
  // 64 bits because two large ints could overflow before the clamp.
  if (style.value("add_order", v)) {
    item.link.setOrder(
        sfStyleClampToInt(int64_t(item.link.effectiveOrder(false)) + sfStyleIntPart(v)));
  }
  if (style.value("angle", v)) t.angle = v;
  // Given in full turns and stored in radians: 0.25 becomes about 1.5708. "angle" above is stored
  // as given.
  if (style.value("angular", v)) t.angular = v * 6.2831855f;
  if (style.text("root", s)) t.setPivotLetters(s.c_str());
  if (style.text("particle_root", s) && !item.particles.setRelativeLetters(s.c_str())) {
    return sfStyleKeyStop(style, "string", "this->particle.set_root");
  }
  // Scrolling leads the coordinates past the picture's edge, so the axis is set to wrap. A value
  // of 0 sets the flag as well.
  if (style.value("scroll_u", v)) {
    image.sx = v;
    image.source.flags |= StillFrameImageSource::kWrapU;
  }
  if (style.value("scroll_v", v)) {
    image.sy = v;
    image.source.flags |= StillFrameImageSource::kWrapV;
  }
  if (style.value("scale_du", v)) image.dx = v;
  if (style.value("scale_dv", v)) image.dy = v;
  if (style.value("u", v)) image.x = v;
  if (style.value("v", v)) image.y = v;
  if (style.text("tesselation", s) &&
      !applyStyleTesselation(item.effect, s.c_str(), stillFrameSettings().maxTesselateSquare)) {
    return sfStyleKeyStop(style, "string", "this->effect.tesselate.setup");
  }
  // Has no result to test: incomplete wave rows are passed over and do not stop the keys.
  applyStyleWaves(style);
  // The cell holds the duration, not the target: "show" with 0.5 fades alpha to 1 over 0.5.
  if (style.value("show", v)) sfStyleFade(style, "alpha", 1.0f, v);
  if (style.value("hide", v)) sfStyleFade(style, "alpha", 0.0f, v);
  if (style.text("pp", s) && !item.effect.setPostEffect(s.c_str())) {
    return sfStyleKeyStop(style, "string", "effect.setPostProces");
  }
  // Written before the fades of the same power are set up, so a column can give a value here and a
  // fade in "showpp" or "hidepp".
  if (style.value("powerpp", v)) item.effect.power = v;
  if (style.value("showpp", v)) sfStyleFade(style, "ppower", 1.0f, v);
  if (style.value("hidepp", v)) sfStyleFade(style, "ppower", 0.0f, v);
  // The old picture is released before the source gets its new name, and the new one is allocated
  // last.
  if (style.text("texture", s) && !s.empty()) {
    image.source.release();
    image.source.setAtlas(s.c_str());
    image.source.allocate(item, false);
  }
  // The failing key has already logged its message, so the result is only passed on.
  if (!sfStyleParticles(style)) return false;
  if (style.flag("cast2mask", b) && b) item.castToMask();
  return true;
}
