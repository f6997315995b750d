// The tween field table: names in index order, the name lookup by bisection
// over a sorted copy built once, and each field's getter and setter. Module
// fields read 0 and write nothing for an item without a module.
#include "ui/still_frame_tween_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Tween field names map to indices, and indices map to storage inside an interface item. A name is
// found by bisection over a sorted index array; the index then goes to the getter or setter, which
// first swaps a handle for its owner. Both try the shared table of plain floats and use their own
// switch only for values that are computed, converted, clamped or held by the module. A name's
// position in this array is its index, so the names, the case labels and kTweenFieldCount must
// change together.
const char* const kTweenFieldNames[kTweenFieldCount] = {
    "add_x", "add_y", "add_cx", "add_cy", "add_angle",  // 0-4
    "add_cwidth", "add_cheight", "add_width",  // 5-7
    "add_height", "add_inv_width", "add_inv_height",  // 8-10
    "mul_cwidth", "mul_cheight", "mul_width",  // 11-13
    "mul_height", "mul_inv_width", "mul_inv_height",  // 14-16
    "width", "height", "cwidth", "cheight",  // 17-20
    "x", "y", "srx", "sry", "cx", "cy",  // 21-26
    "rx", "ry", "angle", "short_angle", "angular",  // 27-31
    "max_alpha", "render_alpha_mult", "red", "green", "blue", "alpha",  // 32-37
    "brightness", "order", "ppower", "text_start", "text_end",  // 38-42
    "image_scroll_mult", "wave_mult", "wave_offset", "cloth_wave_mult",  // 43-46
    "cloth_wave_offset", "symbol_wave_mult", "symbol_wave_offset",  // 47-49
    "shadow_dx", "shadow_dy", "shadow_dw", "shadow_dh",  // 50-53
    "shadow_red", "shadow_green", "shadow_blue", "shadow_alpha",  // 54-57
    "texture_x", "texture_y", "texture_dx", "texture_dy",  // 58-61
    "module_cx", "module_cy", "module_cw", "module_ch",  // 62-65
    "cut_x", "cut_y",  // 66-67
    "clip_x", "clip_y", "clip_w", "clip_h",  // 68-71
    "module_alpha",  // 72
};

// Field indices sorted by name, for the bisection.
struct TweenFieldLookup {
  // Holds indices rather than names, so a hit in the bisection gives the field index directly.
  std::array<int, kTweenFieldCount> sorted{};
  bool built = false;
};

TweenFieldLookup& tweenFieldLookup() {
  // A function-local static is constructed on first use, so a call made during another file's
  // static initialisation still finds a constructed table.
  static TweenFieldLookup lookup;
  return lookup;
}

// The tables exist before any item does.
[[maybe_unused]] const bool kTweenTablesBuilt = (buildTweenTables(), true);

float tweenClamp01(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The complete item a handle stands for.
StillFrameScriptDataItem& tweenCompleteItem(StillFrameScriptDataItem& handle) {
  return handle.owner ? *handle.owner : handle;
}

// The transform and clip rectangle of the item's module, null without one.
StillFrameTransform* tweenModuleTransform(const StillFrameScriptDataItem& item) {
  return item.module ? item.module->tweenTransform() : nullptr;
}
float* tweenModuleClip(const StillFrameScriptDataItem& item) {
  return item.module ? item.module->tweenClip() : nullptr;
}

// The plain float a field stands for, or null for the computed ones.
float* tweenPlainField(int index, StillFrameScriptDataItem& item) {
  // The returned pointer leads into the item itself, so it is valid only as long as the item is.
  StillFrameTransform& t = item.transform;
  // Callers ask this table before their own switches, so a case added here overrides any handling
  // of the same index there.
  switch (index) {
    case 0: return &t.addX;
    case 1: return &t.addY;
    case 2: return &t.addCX;
    case 3: return &t.addCY;
    case 4: return &t.addAngle;
    case 5: return &t.addCWidth;
    case 6: return &t.addCHeight;
    case 7: return &t.addWidth;
    case 8: return &t.addHeight;
    case 9: return &t.addInvWidth;
    case 10: return &t.addInvHeight;
    case 11: return &t.mulCWidth;
    case 12: return &t.mulCHeight;
    case 13: return &t.mulWidth;
    case 14: return &t.mulHeight;
    case 15: return &t.mulInvWidth;
    case 16: return &t.mulInvHeight;
    case 17: return &t.width;
    case 18: return &t.height;
    case 21: return &t.x;
    case 22: return &t.y;
    case 27: return &t.rx;
    case 28: return &t.ry;
    case 29:
    // "angle" and "short_angle" share one float; writing either changes both.
    case 30: return &t.angle;
    case 31: return &t.angular;
    case 32: return &item.maxAlpha;
    case 33: return &item.renderAlphaMult;
    case 34:
    case 35:
    case 36:
    // Red 34 to alpha 37 become components 0 to 3; the shadow colour below does the same from 54.
    case 37: return &item.colour[index - 34];
    case 40: return &item.effect.power;
    case 43: return &item.imageSlot.scrollMult;
    case 44: return &t.waveMult;
    case 45: return &t.waveOffset;
    case 46: return &t.clothWaveMult;
    case 47:
    // Both offset names share this float, so a write through one is read back through the other.
    case 49: return &t.partWaveOffset;
    case 48: return &t.symbolWaveMult;
    case 50: return &item.shadowDx;
    case 51: return &item.shadowDy;
    case 52: return &item.shadowDw;
    case 53: return &item.shadowDh;
    case 54:
    case 55:
    case 56:
    case 57: return &item.shadowColour[index - 54];
    case 58: return &item.imageSlot.x;
    case 59: return &item.imageSlot.y;
    case 60: return &item.imageSlot.dx;
    case 61: return &item.imageSlot.dy;
    case 66: return &t.cutX;
    case 67: return &t.cutY;
    // Computed fields and indices outside the table, such as kUnknownTweenField, both end here;
    // the caller's switch tells them apart.
    default: return nullptr;
  }
}

}  // namespace

void buildTweenTables() {
  TweenFieldLookup& lookup = tweenFieldLookup();
  if (lookup.built) return;
  for (int i = 0; i < kTweenFieldCount; ++i) lookup.sorted[size_t(i)] = i;
  std::sort(lookup.sorted.begin(), lookup.sorted.end(), [](int a, int b) {
    // Must be the same strcmp order that tweenFieldIndex bisects by, or existing names would not
    // be found.
    return std::strcmp(kTweenFieldNames[a], kTweenFieldNames[b]) < 0;
  });
  lookup.built = true;
}

int tweenFieldIndex(const char* name) {
  if (!name) return kUnknownTweenField;
  buildTweenTables();
  const TweenFieldLookup& lookup = tweenFieldLookup();
  int low = 0;
  int high = kTweenFieldCount - 1;
  // Each pass halves the range, so 73 names need at most seven comparisons.
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int index = lookup.sorted[size_t(middle)];
    const int order = std::strcmp(kTweenFieldNames[index], name);
    if (order == 0) return index;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return kUnknownTweenField;
}

const char* tweenFieldName(int index) {
  return index >= 0 && index < kTweenFieldCount ? kTweenFieldNames[index] : nullptr;
}

float tweenFieldGetter(int index, const StillFrameScriptDataItem& handle) {
  // The getters only read; the plain-field table is shared with the setters.
  StillFrameScriptDataItem& item = tweenCompleteItem(const_cast<StillFrameScriptDataItem&>(handle));
  if (float* plain = tweenPlainField(index, item)) return *plain;
  const StillFrameTransform& t = item.transform;
  switch (index) {
    case 19: return t.width;
    case 20: return t.height;
    // The pivot is the centre plus its offset: x 10, width 40 and rx 5 give 10 + 20 + 5 = 35.
    case 23: return t.x + t.width / 2.0f + t.rx;
    case 24: return t.y + t.height / 2.0f + t.ry;
    case 25: return t.x + t.width / 2.0f;
    case 26: return t.y + t.height / 2.0f;
    // Brightness reads the first colour component alone. It matches the others after a brightness
    // write, but not after they were set separately.
    case 38: return item.colour[0];
    case 39: return float(item.link.order);
    // A float holds whole numbers exactly only up to 16777216, so a larger order may come back
    // rounded.
    case 41: return item.text.textStart;
    case 42: return item.text.textEnd;
    case 62:
    case 63:
    case 64:
    case 65: {
      const StillFrameTransform* m = tweenModuleTransform(item);
      if (!m) return 0.0f;
      if (index == 62) return m->x + m->width / 2.0f;
      if (index == 63) return m->y + m->height / 2.0f;
      return index == 64 ? m->width : m->height;
    }
    case 68:
    case 69:
    case 70:
    case 71: {
      const float* clip = tweenModuleClip(item);
      return clip ? clip[index - 68] : 0.0f;
    }
    // A product of two alphas, while the setter passes on a single value; a read need not return
    // what was last written.
    case 72: return item.module ? item.module->alpha() * item.module->cameraAlpha() : 0.0f;
    default: return 0.0f;
  }
}

void tweenFieldSetter(int index, StillFrameScriptDataItem& handle, float value) {
  StillFrameScriptDataItem& item = tweenCompleteItem(handle);
  // Plain fields take the value as it comes, without a range check.
  if (float* plain = tweenPlainField(index, item)) {
    *plain = value;
    return;
  }
  StillFrameTransform& t = item.transform;
  switch (index) {
    case 19:
      // Resizes about the centre. The edge must move before the width is overwritten, because the
      // shift needs the old width: x 10, width 40 and value 60 give x 0, and the centre stays at
      // 30.
      t.x -= (value - t.width) / 2.0f;
      t.width = value;
      break;
    case 20:
      t.y -= (value - t.height) / 2.0f;
      t.height = value;
      break;
    // Moves only the pivot; the item's edge and size stay. With x 10 and width 40, value 35 gives
    // rx 5.
    case 23: t.rx = value - (t.x + t.width / 2.0f); break;
    case 24: t.ry = value - (t.y + t.height / 2.0f); break;
    // Moves the item so its centre lands on the value; the pivot offset is kept, so the pivot
    // moves along.
    case 25: t.x = value - t.width / 2.0f; break;
    case 26: t.y = value - t.height / 2.0f; break;
    // The fourth component, alpha, is left alone.
    case 38: item.colour[0] = item.colour[1] = item.colour[2] = value; break;
    case 39: {
      // Truncated toward zero; a value outside the integer range keeps the
      // nearest end rather than overflowing.
      const float limited = std::max(-2147483520.0f, std::min(value, 2147483520.0f));
      // The limit is the largest float below 2^31, which keeps the cast defined. NaN fails value
      // == value and becomes order 0; -2.9 becomes -2.
      item.link.setOrder(value == value ? int32_t(limited) : 0);
      break;
    }
    case 41: item.text.textStart = tweenClamp01(value); break;
    case 42: item.text.textEnd = tweenClamp01(value); break;
    case 62:
    case 63:
    case 64:
    case 65: {
      StillFrameTransform* m = tweenModuleTransform(item);
      if (!m) break;
      if (index == 62) m->x = value - m->width / 2.0f;
      if (index == 63) m->y = value - m->height / 2.0f;
      // As with the item's own width, the module's edge moves first so that its centre stays in
      // place.
      if (index == 64) {
        m->x -= (value - m->width) / 2.0f;
        m->width = value;
      }
      if (index == 65) {
        m->y -= (value - m->height) / 2.0f;
        m->height = value;
      }
      break;
    }
    case 68:
    case 69:
    case 70:
    case 71:
      // Indices 68 to 71 address components 0 to 3; the other three keep their values.
      if (float* clip = tweenModuleClip(item)) clip[index - 68] = value;
      break;
    case 72:
      if (item.module) item.module->setTweenAlpha(value);
      break;
    default: break;
  }
}
