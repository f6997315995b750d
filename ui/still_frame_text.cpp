// The text part of an interface item: setting and laying out its text,
// storing it for the style engine, and its block (with the shadow's) of the
// item record.
#include "ui/still_frame_text.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "script/script_variables.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_text_layout.h"

namespace {

// A stored short string (u16 count) or wide string holds at most this many
// units; a longer text is cut when written so that the record stays whole.
constexpr size_t kSfTextUnitsMax = 0xFFFF;

// The item's width as the layout's limit in pixels; what is not a usable
// width lays out without wrapping.
int32_t sfTextWidthLimit(float width) {
  // Written as a negated comparison so that NaN is refused too. The upper bound is the largest
  // float below 2^31, so the cast stays inside the int range.
  if (!(width > 0.0f) || width >= 2147483520.0f) return 0;
  return int32_t(width);
}

// The image slot's animation values back to the start, ready for the text.
void sfTextResetSlotAnimation(StillFrameItemImage& slot) {
  // What an earlier picture left here would otherwise go on scrolling or stepping through frames
  // on the text. The scroll multiplier is the one value that rests at 1.
  slot.time = 0.0;
  slot.scrollMult = 1.0f;
  slot.sx = slot.sy = slot.sdx = slot.sdy = 0.0f;
  slot.stripFrame = slot.stripFps = slot.stripCount = 0;
  slot.anim.loop = false;
  slot.anim.fps = 0.0f;
  slot.anim.pos = 0.0f;
}

// Limits a value to 0..1, so 1.5 becomes 1. NaN has no nearest end and takes the fallback.
float sfTextUnitRange(float value, float fallback) {
  if (std::isnan(value)) return fallback;
  return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// The order and widths of these fields are the stored format; sfTextReadQuad must change together
// with them.
FieldWriter& sfTextWriteQuad(FieldWriter& w, const ParticleQuad& q) {
  w.f32(q.left).f32(q.firstY).f32(q.right).f32(q.secondY).f32(q.angle).u32(q.frameFlags);
  for (uint32_t word : q.frameRect) w.u32(word);
  return w.u32(q.colour);
}

FieldReader& sfTextReadQuad(FieldReader& r, ParticleQuad& q) {
  r.f32(q.left).f32(q.firstY).f32(q.right).f32(q.secondY).f32(q.angle).u32(q.frameFlags);
  for (uint32_t& word : q.frameRect) r.u32(word);
  return r.u32(q.colour);
}

}  // namespace

bool StillFrameText::setText(const char* text, float newScale, const char* newStyle) {
  return set(nullptr, text, newScale, newStyle);
}

bool StillFrameText::setWideText(const ScriptVariable* variable, float newScale,
                                 const char* newStyle) {
  // Refused before set() is reached, so the current text stays.
  if (!variable) {
    return logError("Stillframe: Can't set wchar text to NULL ptr for stillframe [%s]",
                    m_owner.name.c_str());
  }
  std::u16string text;
  ScriptVariables::cellToWString(variable, text);
  return set(text.c_str(), nullptr, newScale, newStyle);
}

// The central setter: it takes copies, releases the old text, lays out the new one and fits the
// item to the result. Setting, relayout and the style keys all come through here. If both texts
// are given, the wide one is used.
bool StillFrameText::set(const char16_t* wide, const char* narrow, float newScale,
                         const char* newStyle) {
  // Copies first: the texts given may be this part's own, which the release
  // below frees.
  const bool isWide = wide != nullptr;
  const bool isNarrow = !isWide && narrow != nullptr;
  std::u16string wideCopy = isWide ? std::u16string(wide) : std::u16string();
  std::string narrowCopy = isNarrow ? std::string(narrow) : std::string();
  // A scale that is not positive, or a null or empty style, keeps the current value. Both are
  // taken over before the text is tested, so a call without a text still changes them and drops
  // the old text.
  if (newScale > 0.0f) scale = newScale;
  if (newStyle && *newStyle) {
    std::string copy(newStyle);
    if (copy.size() > kStyleMax) copy.resize(kStyleMax);
    style = std::move(copy);
  }

  release();
  if (!isWide && !isNarrow) {
    return logScriptError("Stillframe [%s] can't be set by NULL text ptr",
                          m_owner.name.c_str());
  }

  StillFrameTransform& t = m_owner.transform;
  // The alignment keeps the item's edge or centre where the item had it,
  // also when "auto" lays the text out without a limit.
  const float widthBefore = t.width;
  // A width of 0 becomes a limit of 0, which lays the text out without wrapping.
  if (flags & kAuto) t.width = 0.0f;

  bool done = false;
  {
    // The inner block ends the layout object's life before the failure path below changes the
    // image source.
    StillFrameTextLayout layout(style.c_str(), sfTextWidthLimit(t.width), scale, &m_owner);
    if (layout.ready) {
      sfTextResetSlotAnimation(m_owner.image());
      if (isWide) {
        // The text is moved into the part first and laid out from there, so it stays stored when
        // the layout fails, for a later relayout().
        wideText = std::move(wideCopy);
        done = layout.setupWide(symbols, wideText.c_str(), t.height, layoutWidth);
      } else {
        narrowText = std::move(narrowCopy);
        done = layout.setupNarrow(symbols, narrowText.c_str(), t.height, layoutWidth);
      }
      // With a width of 200 before and a text 120 wide, right alignment moves x by 80, and centred
      // or justified text by 40; otherwise x stays. An empty width changes neither x nor the
      // item's width.
      if (done && layoutWidth > 0.0f) {
        if (layout.align == StillFrameTextLayout::kRight) {
          t.x += widthBefore - layoutWidth;
        } else if (layout.align == StillFrameTextLayout::kCenter ||
                   layout.align == StillFrameTextLayout::kJustified) {
          t.x += (widthBefore - layoutWidth) * 0.5f;
        }
        // The item takes the text's width, which is then the wrap limit of the next set() unless
        // kAuto is on.
        t.width = layoutWidth;
      }
    }
  }
  if (!done) {
    // Nothing laid out is nothing drawn.
    symbols.clear();
    // If even the white map cannot be set, the stored text goes as well and the source is left
    // released.
    if (!showWhite()) release();
  }
  return done;
}

// Lays the stored text out again with the current scale and style, wide before narrow. False when
// there is no text to lay out.
bool StillFrameText::relayout() {
  const std::string currentStyle = style;
  if (!wideText.empty()) {
    const std::u16string text = wideText;
    return set(text.c_str(), nullptr, scale, currentStyle.c_str());
  }
  if (!narrowText.empty()) {
    const std::string text = narrowText;
    return set(nullptr, text.c_str(), scale, currentStyle.c_str());
  }
  return false;
}

// Stores the text without laying it out. The blank quad keeps `symbols` from being empty, which is
// what sfStyleText tests before it does the layout.
bool StillFrameText::storeNarrow(const char* text) {
  if (text && *text) {
    narrowText = text;
  } else {
    // The swap gives the memory back, which clear() need not do.
    std::string().swap(narrowText);
  }
  std::u16string().swap(wideText);
  symbols.push_back(ParticleQuad{});
  return true;
}

// Does for the wide text what storeNarrow does for the narrow one, and drops the narrow text so
// that only one is kept.
bool StillFrameText::storeWideFromVariable(const ScriptVariable* variable) {
  std::u16string text;
  ScriptVariables::cellToWString(variable, text);
  if (text.empty()) {
    std::u16string().swap(wideText);
  } else {
    wideText = std::move(text);
  }
  std::string().swap(narrowText);
  symbols.push_back(ParticleQuad{});
  return true;
}

// Restores the settings and drops the symbols but keeps the stored texts; release() does the
// reverse and keeps scale, style and flags.
void StillFrameText::reset() {
  scale = 1.0f;
  style = kDefaultStyle;
  symbols.clear();
  flags = 0;
  textStart = 0.0f;
  textEnd = 1.0f;
}

void StillFrameText::release() {
  std::vector<ParticleQuad>().swap(symbols);
  std::string().swap(narrowText);
  std::u16string().swap(wideText);
  m_owner.image().source.release();
}

// The video and animation marks of an earlier picture are taken off first, so that they do not
// carry over to the plain map.
bool StillFrameText::showWhite() {
  StillFrameImageSource& source = m_owner.image().source;
  source.flags &= ~(StillFrameImageSource::kVideo | StillFrameImageSource::kAnimated);
  return source.setSource(m_owner, "ProcWhiteMap", 0, nullptr);
}

int32_t StillFrameText::write(DataStream& stream) const {
  FieldWriter w(stream);
  // Without symbols the block is a single 0 byte, so a text that has none is not saved.
  if (symbols.empty()) return w.u8(0).result();
  w.u8(1).f32(scale);
  writeCutText(w, 2, style, kStyleMax);
  w.u32(uint32_t(symbols.size()));
  for (const ParticleQuad& q : symbols) {
    if (!sfTextWriteQuad(w, q)) return w.result();
  }
  writeCutText(w, 2, narrowText, kSfTextUnitsMax);
  // Counts up to the first null unit or the limit, so the number written matches the units that
  // follow.
  size_t units = 0;
  while (units < wideText.size() && units < kSfTextUnitsMax && wideText[units] != 0) ++units;
  w.u16(uint16_t(units));
  for (size_t i = 0; i < units; ++i) w.u16(uint16_t(wideText[i]));
  w.u32(flags).f32(layoutWidth).f32(textStart).f32(textEnd);
  return w.result();
}

int32_t StillFrameText::read(DataStream& stream) {
  FieldReader r(stream);
  bool hasLayout = false;
  r.flag8(hasLayout);
  // The block of a part without text leaves this part unchanged. A failed read of the flag goes on
  // to readLayout, which returns the error at once, so it is logged here too.
  if (r && !hasLayout) return r.result();
  const int32_t result = readLayout(r);
  if (result < 0) {
    logError("SF [%s] text block is truncated or holds an invalid symbol count",
             m_owner.name.c_str());
  }
  return result;
}

// Reads everything into locals and takes it over only at the end, so a truncated block leaves the
// part as it was.
int32_t StillFrameText::readLayout(FieldReader& r) {
  if (!r) return r.result();

  float readScale = 0.0f;
  std::string readStyle;
  uint32_t count = 0;
  r.f32(readScale);
  readCutText(r, 2, readStyle, kStyleMax);
  // The reader is tested before the count sizes the vector, so a count it refused does not lead to
  // an allocation.
  r.count(count, ParticleQuad::kBytes);
  if (!r) return r.result();
  std::vector<ParticleQuad> readSymbols(count);
  for (ParticleQuad& q : readSymbols) {
    if (!sfTextReadQuad(r, q)) return r.result();
  }
  std::string readNarrow;
  readCutText(r, 2, readNarrow, kSfTextUnitsMax);
  uint16_t units = 0;
  r.u16(units);
  if (!r) return r.result();
  // Two bytes per unit: the largest count, 65535, needs 131070, which fits the int.
  r.check(int32_t(units) * 2 <= r.remaining());
  std::u16string readWide(units, u'\0');
  for (char16_t& unit : readWide) {
    uint16_t value = 0;
    if (!r.u16(value)) return r.result();
    unit = char16_t(value);
  }
  uint32_t readFlags = 0;
  float readWidth = 0.0f, readStart = 0.0f, readEnd = 1.0f;
  r.u32(readFlags).f32(readWidth).f32(readStart).f32(readEnd);
  if (!r) return r.result();

  const size_t wideEnd = readWide.find(u'\0');
  if (wideEnd != std::u16string::npos) readWide.resize(wideEnd);
  // A scale the layout cannot use is the default one.
  scale = std::isfinite(readScale) && readScale > 0.0f ? readScale : 1.0f;
  style = std::move(readStyle);
  symbols = std::move(readSymbols);
  narrowText = std::move(readNarrow);
  wideText = std::move(readWide);
  // At most one of the texts is set.
  if (!wideText.empty()) std::string().swap(narrowText);
  flags = readFlags;
  layoutWidth = readWidth;
  // Stored values outside 0..1 are limited, and NaN falls back to the full text, 0 to 1.
  textStart = sfTextUnitRange(readStart, 0.0f);
  textEnd = sfTextUnitRange(readEnd, 1.0f);
  return r.result();
}

// Eight floats, the offsets before the colour; readShadow takes them back by position, so both
// must change together.
int32_t StillFrameText::writeShadow(DataStream& stream) const {
  FieldWriter w(stream);
  w.f32(m_owner.shadowDx).f32(m_owner.shadowDy).f32(m_owner.shadowDw).f32(m_owner.shadowDh);
  for (float c : m_owner.shadowColour) w.f32(c);
  return w.result();
}

int32_t StillFrameText::readShadow(DataStream& stream) {
  FieldReader r(stream);
  float values[8] = {};
  for (float& v : values) r.f32(v);
  // Tested once after all eight reads, so a short stream leaves the item's shadow untouched.
  if (!r) return r.result();
  m_owner.shadowDx = values[0];
  m_owner.shadowDy = values[1];
  m_owner.shadowDw = values[2];
  m_owner.shadowDh = values[3];
  for (int i = 0; i < 4; ++i) m_owner.shadowColour[i] = values[4 + i];
  return r.result();
}
