// The movie writer (flash_writer.h): records field by field, the bit-packed
// records (rectangles, matrices, colour transforms, shape records) through
// a bit packer that fills bytes from their highest bit.
#include "tools/contentgen/flash_writer.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"

namespace {

// Tag codes share a 16-bit header word with a 6-bit length, so a code has to stay below 1024. The
// highest here, 1000, gives 1000 * 64 + 63 = 64063, which still fits.
constexpr uint16_t kFwTagEnd = 0;
constexpr uint16_t kFwTagShowFrame = 1;
constexpr uint16_t kFwTagDefineShape = 2;
constexpr uint16_t kFwTagDefineBits = 6;
constexpr uint16_t kFwTagDoAction = 12;
constexpr uint16_t kFwTagButtonSound = 17;
constexpr uint16_t kFwTagSoundStreamHead = 18;
constexpr uint16_t kFwTagSoundStreamBlock = 19;
constexpr uint16_t kFwTagLossless = 20;
constexpr uint16_t kFwTagJpeg2 = 21;
constexpr uint16_t kFwTagDefineShape2 = 22;
constexpr uint16_t kFwTagPlaceObject2 = 26;
constexpr uint16_t kFwTagRemoveObject2 = 28;
constexpr uint16_t kFwTagDefineShape3 = 32;
constexpr uint16_t kFwTagJpeg3 = 35;
constexpr uint16_t kFwTagLossless2 = 36;
constexpr uint16_t kFwTagDefineSprite = 39;
constexpr uint16_t kFwTagSoundStreamHead2 = 45;
constexpr uint16_t kFwTagDefineVideoStream = 60;
constexpr uint16_t kFwTagVideoFrame = 61;
constexpr uint16_t kFwTagEngineNull = 999;
constexpr uint16_t kFwTagEngineBitmap = 1000;

// Bits a signed value needs (0 for 0).
int fwSignedBits(int64_t v) {
  if (v == 0) return 0;
  // The complement maps a negative value to the non-negative one of the same width: -4 becomes 3,
  // two bits plus the sign bit, so 3. Plain negation would give 4 and one bit too many.
  uint64_t magnitude = uint64_t(v < 0 ? ~v : v);
  // Starts at one for the sign bit, so -1, whose magnitude is 0 here, still takes one bit, while 1
  // takes two.
  int bits = 1;
  while (magnitude) {
    ++bits;
    magnitude >>= 1;
  }
  return bits;
}

// Bits for an index from 0 to v: 3 needs two bits, 4 needs three, and 0 needs none. shape() sizes
// its style indices with it.
int fwUnsignedBits(uint64_t v) {
  int bits = 0;
  while (v) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

// 16.16 fixed point, rounded to nearest: 1.5 becomes 98304, which takes 18 bits as a signed field.
int32_t fwFixed16(float v) { return int32_t(std::lround(double(v) * 65536.0)); }

// Bit fields, the first into the highest bit of a byte.
class FwBits {
 public:
  // Takes the low `bits` bits of the value, highest first, and lets a field run across byte
  // boundaries. A width of 0 writes nothing, which is how fields whose values are all zero vanish.
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      // A new byte starts out as zero, so bits left unused at the end of a record are zero
      // padding.
      if (m_used == 0) m_bytes.push_back(0);
      if ((value >> i) & 1u) m_bytes.back() = uint8_t(m_bytes.back() | (0x80u >> m_used));
      m_used = (m_used + 1) % 8;
    }
  }
  // The cast keeps the two's complement pattern and put() cuts it to the width: -3 in three bits
  // is 101. The width has to come from fwSignedBits, or the sign bit is lost.
  void putSigned(int32_t value, int bits) { put(uint32_t(value), bits); }
  // The next field starts on a byte.
  void align() { m_used = 0; }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  // The last byte may be partly filled; its free bits are the low ones.
  std::vector<uint8_t> m_bytes;
  int m_used = 0;  // bits used of the last byte
};

// One tag's body, written field by field.
class FwBody {
 public:
  // The field writer works on this object's own stream, so m_stream has to be declared before
  // m_fields to be constructed first. Bodies are handed around by reference to keep that pair
  // together.
  FwBody() : m_fields(m_stream) {}
  FieldWriter& fields() { return m_fields; }
  // Appends whole bytes, so whatever follows a packed record starts on a byte boundary. Fields
  // that must stay bit-adjacent have to go into one FwBits.
  void bits(const FwBits& packed) {
    if (!packed.bytes().empty())
      m_fields.bytes(packed.bytes().data(), int32_t(packed.bytes().size()));
  }
  // The four values share one width, given by the widest. The default frame (0, 11000, 0, 8000)
  // needs 15 bits for 11000, so it takes 5 + 4 * 15 = 65 bits, or 9 bytes with padding.
  void rect(const FlashRect& r) {
    FwBits b;
    int n = 0;
    for (const int32_t v : {r.x0, r.x1, r.y0, r.y1}) n = std::max(n, fwSignedBits(v));
    b.put(uint32_t(n), 5);
    for (const int32_t v : {r.x0, r.x1, r.y0, r.y1}) b.putSigned(v, n);
    bits(b);
  }
  // Scale and rotation each have a presence bit and are left out when they change nothing; the
  // translation has no such bit and is written even when zero. An identity matrix is therefore 1 +
  // 1 + 5 zero bits, a single zero byte.
  void matrix(const FlashMatrix& m) {
    FwBits b;
    // Two signed fields after their 5-bit size, the smallest that holds both.
    const auto pair = [&b](int32_t first, int32_t second) {
      const int n = std::max(fwSignedBits(first), fwSignedBits(second));
      b.put(uint32_t(n), 5);
      b.putSigned(first, n);
      b.putSigned(second, n);
    };
    // One factor different from 1 brings in both, since the pair shares a size field.
    const bool scale = m.sx != 1.0f || m.sy != 1.0f;
    b.put(scale ? 1 : 0, 1);
    if (scale) pair(fwFixed16(m.sx), fwFixed16(m.sy));
    const bool rotate = m.r0 != 0.0f || m.r1 != 0.0f;
    b.put(rotate ? 1 : 0, 1);
    if (rotate) pair(fwFixed16(m.r0), fwFixed16(m.r1));
    pair(m.tx, m.ty);
    bits(b);
  }
  // Without alpha the colour takes three bytes and c.a is dropped. The caller decides by record
  // type, not by c.hasAlpha, because a reader infers the size from the tag.
  void colour(const FlashColour& c, bool withAlpha) {
    m_fields.u8(c.r).u8(c.g).u8(c.b);
    if (withAlpha) m_fields.u8(c.a);
  }
  void zeroText(const std::string& text) {
    m_fields.bytes(text.data(), int32_t(text.size())).u8(0);
  }
  void bytes(const std::vector<uint8_t>& data) {
    if (!data.empty()) m_fields.bytes(data.data(), int32_t(data.size()));
  }
  MemoryStream& stream() { return m_stream; }

 private:
  MemoryStream m_stream;
  FieldWriter m_fields;
};

// The whole content of a stream.
std::vector<uint8_t> fwContent(MemoryStream& stream) {
  // The rewind is needed because writing leaves the position at the end. Reading moves the
  // position again, so this is called once a stream's writing is done.
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.size()));
  stream.seekTo(0);
  if (!bytes.empty()) stream.read(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

// N bytes of picture: the JPEG start and end markers around zeros from 4
// bytes on, else zeros.
std::vector<uint8_t> fwFiller(uint32_t n) {
  std::vector<uint8_t> data(n, 0);
  // Below four bytes the two markers would overlap. At exactly four the result is FF D8 FF D9,
  // with nothing between.
  if (n >= 4) {
    data[0] = 0xFF;
    data[1] = 0xD8;
    data[n - 2] = 0xFF;
    data[n - 1] = 0xD9;
  }
  return data;
}

// Turns tags into bytes by recursion: timeline() calls tag() for its entries, and tag() calls
// timeline() again for a sprite. A tag is built in a body of its own, then emit() puts the header
// before it.
class FwWriter {
 public:
  explicit FwWriter(std::string& error) : m_error(error) {}

  bool timeline(const std::vector<FlashTag>& tags, FieldWriter& out);
  // Keeps the first message, so an outer failure can't hide the inner cause. It returns false so
  // that callers can write "return fail(...)".
  bool fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
    return false;
  }

 private:
  bool tag(const FlashTag& tag, FieldWriter& out);
  bool header(FieldWriter& out, uint16_t code, size_t length, bool longForm);
  bool emit(FieldWriter& out, uint16_t code, FwBody& body, bool longForm = false);
  bool shape(const FlashShape& shape, FwBody& body);
  void styleCount(FwBody& body, size_t count, int kind);
  bool place(const FlashPlace& place, FwBody& body);
  bool actions(const std::vector<FlashAction>& actions, FwBody& body);
  bool lossless(const FlashTag& tag, FwBody& body);

  // Belongs to the caller, who reads the message after the writer is done.
  std::string& m_error;
};

bool FwWriter::header(FieldWriter& out, uint16_t code, size_t length, bool longForm) {
  // The limit matches emit(), which passes the length on as a signed 32-bit count.
  if (length > size_t(INT32_MAX)) return fail("tag " + std::to_string(code) + " is too long");
  // The low six bits hold the length, and 63 there announces a 32-bit length after the word. A
  // ShowFrame (code 1, empty) is the word 64; a PlaceObject2 of 100 bytes is 26 * 64 + 63 = 1727
  // followed by 100. A length of exactly 63 therefore needs the long form.
  if (length < 63 && !longForm) {
    out.u16(uint16_t(code * 64 + length));
  } else {
    out.u16(uint16_t(code * 64 + 63)).u32(uint32_t(length));
  }
  return bool(out);
}

// The header carries the length, so the body has to be complete before anything goes to `out`.
// longForm forces the long header on a short body.
bool FwWriter::emit(FieldWriter& out, uint16_t code, FwBody& body, bool longForm) {
  if (!body.fields()) return fail("tag " + std::to_string(code) + " could not be written");
  const std::vector<uint8_t> bytes = fwContent(body.stream());
  if (!header(out, code, bytes.size(), longForm)) return false;
  if (!bytes.empty()) out.bytes(bytes.data(), int32_t(bytes.size()));
  return bool(out) || fail("the movie could not be written");
}

void FwWriter::styleCount(FwBody& body, size_t count, int kind) {
  // 255 in the byte means that a 16-bit count follows, so 300 is written as 0xFF and then 300.
  // Kind 1 has no such escape and relies on shape() having refused more than 254 styles.
  if (count < 255 || kind == 1) {
    body.fields().u8(uint8_t(count));
  } else {
    body.fields().u8(0xFF).u16(uint16_t(count));
  }
}

bool FwWriter::shape(const FlashShape& shape, FwBody& body) {
  // Kind 3 alone stores alpha, and the choice holds for solid fills, gradient stops and lines
  // alike.
  const bool alpha = shape.kind == 3;
  const size_t limit = shape.kind == 1 ? 254 : 65535;
  // Has to come before styleCount(), which narrows the counts without checking them.
  if (shape.fills.size() > limit || shape.lines.size() > limit) {
    return fail("shape " + std::to_string(shape.id) + " has too many styles for its kind");
  }
  body.fields().u16(shape.id);
  body.rect(shape.bounds);
  styleCount(body, shape.fills.size(), shape.kind);
  for (const FlashFillStyle& fill : shape.fills) {
    switch (fill.kind) {
      case FlashFillStyle::Solid:
        body.fields().u8(0x00);
        body.colour(fill.colour, alpha);
        break;
      case FlashFillStyle::Linear:
      case FlashFillStyle::Radial:
        body.fields().u8(fill.kind == FlashFillStyle::Linear ? 0x10 : 0x12);
        body.matrix(fill.matrix);
        body.fields().u8(uint8_t(fill.stops.size()));
        for (const FlashGradientStop& stop : fill.stops) {
          body.fields().u8(stop.ratio);
          body.colour(stop.colour, alpha);
        }
        break;
      case FlashFillStyle::Bitmap:
        // 0x40 is the repeating, smoothed bitmap fill. Bit 0 clips it and bit 1 turns smoothing
        // off, so a clipped hard fill is 0x43.
        body.fields().u8(uint8_t(0x40 | (fill.clipped ? 1 : 0) | (fill.hard ? 2 : 0)));
        body.fields().u16(fill.bitmap);
        body.matrix(fill.matrix);
        break;
    }
  }
  styleCount(body, shape.lines.size(), shape.kind);
  for (const FlashLineStyle& line : shape.lines) {
    body.fields().u16(line.width);
    body.colour(line.colour, alpha);
  }
  // Indices count from 1 with 0 for none, so the width must hold the count itself: three fills
  // need two bits. With no styles the width is 0 and an index takes no space.
  const int fillBits = fwUnsignedBits(shape.fills.size());
  const int lineBits = fwUnsignedBits(shape.lines.size());
  // The index widths and the records form one unbroken bit run, so they share this packer and
  // reach the body only after the end record.
  FwBits b;
  b.put(uint32_t(fillBits), 4);
  b.put(uint32_t(lineBits), 4);
  for (const FlashShapeRecord& r : shape.records) {
    if (r.kind == FlashShapeRecord::StyleChange) {
      b.put(0, 1);  // not an edge
      b.put(0, 1);  // no new styles
      // The flags run line, fill1, fill0, move, while the values below follow in the opposite
      // order: move, fill0, fill1, line. An index of -1 clears its flag and leaves the style
      // alone; 0 is written and selects no style.
      b.put(r.line >= 0 ? 1 : 0, 1);
      b.put(r.fill1 >= 0 ? 1 : 0, 1);
      b.put(r.fill0 >= 0 ? 1 : 0, 1);
      b.put(r.hasMove ? 1 : 0, 1);
      if (r.hasMove) {
        const int n = std::max(fwSignedBits(r.moveX), fwSignedBits(r.moveY));
        b.put(uint32_t(n), 5);
        b.putSigned(r.moveX, n);
        b.putSigned(r.moveY, n);
      }
      if (r.fill0 >= 0) b.put(uint32_t(r.fill0), fillBits);
      if (r.fill1 >= 0) b.put(uint32_t(r.fill1), fillBits);
      if (r.line >= 0) b.put(uint32_t(r.line), lineBits);
    } else if (r.kind == FlashShapeRecord::Straight) {
      // The size field stores the width less 2, hence the minimum of 2. For dx 100, dy 0 the width
      // is 8 and 6 is stored, making the record 1 + 1 + 4 + 1 + 1 + 8 = 16 bits.
      const int n = std::max(2, std::max(fwSignedBits(r.dx), fwSignedBits(r.dy)));
      b.put(1, 1);
      b.put(1, 1);
      b.put(uint32_t(n - 2), 4);
      // A slanted edge stores both deltas. A horizontal or vertical one replaces the second delta
      // by a single bit that tells the direction.
      if (r.dx != 0 && r.dy != 0) {
        b.put(1, 1);
        b.putSigned(r.dx, n);
        b.putSigned(r.dy, n);
      } else {
        b.put(0, 1);
        b.put(r.dx == 0 ? 1 : 0, 1);  // vertical
        b.putSigned(r.dx == 0 ? r.dy : r.dx, n);
      }
    } else {
      int n = 2;
      // dx and dy are the control delta, ax and ay the anchor delta; all four share one width.
      for (const int32_t v : {r.dx, r.dy, r.ax, r.ay}) n = std::max(n, fwSignedBits(v));
      b.put(1, 1);
      b.put(0, 1);
      b.put(uint32_t(n - 2), 4);
      for (const int32_t v : {r.dx, r.dy, r.ax, r.ay}) b.putSigned(v, n);
    }
  }
  // Six zero bits have the layout of a style change with no flag set, which the format reads as
  // the end of the shape.
  b.put(0, 6);  // the end record
  body.bits(b);
  return true;
}

bool FwWriter::place(const FlashPlace& p, FwBody& body) {
  // The flags tell a reader which optional fields follow, so the fields below must keep this
  // order: character, matrix, colour transform, ratio, name, clip depth.
  const uint8_t flags =
      uint8_t((p.hasClipDepth ? 0x40 : 0) | (p.hasName ? 0x20 : 0) | (p.hasRatio ? 0x10 : 0) |
              (p.hasCxform ? 0x08 : 0) | (p.hasMatrix ? 0x04 : 0) | (p.hasCharacter ? 0x02 : 0) |
              (p.move ? 0x01 : 0));
  body.fields().u8(flags).u16(p.depth);
  if (p.hasCharacter) body.fields().u16(p.character);
  if (p.hasMatrix) body.matrix(p.matrix);
  if (p.hasCxform) {
    bool hasMult = false, hasAdd = false;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      hasMult = hasMult || p.mult[i] != 256;
      hasAdd = hasAdd || p.add[i] != 0;
    }
    // Just the groups that will be written count towards the width. Otherwise the unchanged factor
    // 256, which needs 10 bits, would widen small add terms.
    for (int i = 0; i < 4; ++i) {
      if (hasMult) n = std::max(n, fwSignedBits(p.mult[i]));
      if (hasAdd) n = std::max(n, fwSignedBits(p.add[i]));
    }
    FwBits b;
    // The add flag comes before the multiply flag, yet the multiply terms come before the add
    // terms.
    b.put(hasAdd ? 1 : 0, 1);
    b.put(hasMult ? 1 : 0, 1);
    b.put(uint32_t(n), 4);
    for (int i = 0; hasMult && i < 4; ++i) b.putSigned(p.mult[i], n);
    for (int i = 0; hasAdd && i < 4; ++i) b.putSigned(p.add[i], n);
    body.bits(b);
  }
  if (p.hasRatio) body.fields().u16(p.ratio);
  if (p.hasName) body.zeroText(p.name);
  if (p.hasClipDepth) body.fields().u16(p.clipDepth);
  return true;
}

bool FwWriter::actions(const std::vector<FlashAction>& actions, FwBody& body) {
  for (const FlashAction& action : actions) {
    body.fields().u8(action.code);
    // Codes below 0x80 are a single byte with no length, so any values or payload held by such an
    // action are not written.
    if (action.code < 0x80) continue;
    // The payload's length precedes it, so it is built in a separate body first. Pushing the
    // integer 5 gives a type byte and four more, so length 5; pushing "ab" gives type, two letters
    // and a zero, so length 4.
    FwBody payload;
    if (action.code == 0x96) {
      for (const FlashPushValue& v : action.values) {
        payload.fields().u8(uint8_t(v.type));
        switch (v.type) {
          case FlashPushValue::String:
            payload.zeroText(v.text);
            break;
          case FlashPushValue::Float:
            payload.fields().f32(v.number);
            break;
          case FlashPushValue::Boolean:
            payload.fields().u8(v.boolean ? 1 : 0);
            break;
          case FlashPushValue::Integer:
            payload.fields().i32(v.integer);
            break;
          // The type byte says it all; no value follows.
          case FlashPushValue::Null:
          case FlashPushValue::Undefined:
            break;
        }
      }
    } else {
      payload.bytes(action.payload);
    }
    const std::vector<uint8_t> bytes = fwContent(payload.stream());
    if (bytes.size() > 65535) return fail("an action is longer than 65535 bytes");
    body.fields().u16(uint16_t(bytes.size()));
    body.bytes(bytes);
  }
  // Added whatever the list holds, so an empty list still yields a one-byte body.
  body.fields().u8(0x00);  // ActionEnd
  return true;
}

bool FwWriter::lossless(const FlashTag& tag, FwBody& body) {
  const bool two = tag.kind == FlashTag::Lossless2;
  const FlashColour& c = tag.colour;
  // These fields stay uncompressed in the body, as does the colour count of format 3. Colour table
  // and pixels go to a separate stream, since they are compressed together.
  body.fields().u16(tag.id).u8(tag.format).u16(tag.width).u16(tag.height);
  MemoryStream pixels;
  FieldWriter px(pixels);
  if (tag.format == 3) {
    // The byte holds the number of table colours less one.
    body.fields().u8(0);  // one colour in the table
    px.u8(c.r).u8(c.g).u8(c.b);
    if (two) px.u8(c.a);
    // Rows of palette indices are padded to a multiple of four bytes: a width of 5 gives 8. The
    // zeros serve both as index 0, the one colour, and as padding.
    const uint32_t pitch = (uint32_t(tag.width) + 3u) & ~3u;
    const std::vector<uint8_t> row(pitch, 0);
    for (uint32_t y = 0; y < tag.height; ++y) px.bytes(row.data(), int32_t(pitch));
  } else if (tag.format == 4) {
    // Five bits per channel with the top bit clear, written high byte first: pure red is 0x7C00,
    // bytes 7C 00.
    const uint16_t pix = uint16_t(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    // Two bytes a pixel leave a row aligned for an even width and two bytes short for an odd one.
    const uint32_t padding = (uint32_t(tag.width) * 2u) % 4u;
    for (uint32_t y = 0; y < tag.height; ++y) {
      for (uint32_t x = 0; x < tag.width; ++x) px.u8(uint8_t(pix >> 8)).u8(uint8_t(pix & 0xFF));
      for (uint32_t i = 0; i < padding; ++i) px.u8(0);
    }
  } else {
    // Lossless: a reserved byte and RGB; lossless2: ARGB, premultiplied.
    const uint8_t a = two ? c.a : 0;
    // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
    auto premultiplied = [&](uint8_t v) { return two ? uint8_t((v * c.a + 127) / 255) : v; };
    for (uint32_t i = 0; i < uint32_t(tag.width) * tag.height; ++i) {
      px.u8(a).u8(premultiplied(c.r)).u8(premultiplied(c.g)).u8(premultiplied(c.b));
    }
  }
  // Compression replaces the stream's content in place, so the fwContent() call below picks up the
  // compressed bytes.
  if (!px || !pixels.compress(9))
    return fail("the pixels of bitmap " + std::to_string(tag.id) + " could not be compressed");
  body.bytes(fwContent(pixels));
  return true;
}

bool FwWriter::tag(const FlashTag& t, FieldWriter& out) {
  FwBody body;
  FieldWriter& f = body.fields();
  switch (t.kind) {
    case FlashTag::EngineBitmap:
      f.u16(t.id);
      if (t.hasText) body.zeroText(t.text);
      return emit(out, kFwTagEngineBitmap, body);
    case FlashTag::EngineNull:
      f.u16(t.id);
      return emit(out, kFwTagEngineNull, body);
    case FlashTag::Shape: {
      const uint16_t code = t.shape.kind == 1   ? kFwTagDefineShape
                            : t.shape.kind == 2 ? kFwTagDefineShape2
                                                : kFwTagDefineShape3;
      return shape(t.shape, body) && emit(out, code, body);
    }
    case FlashTag::Sprite: {
      size_t frames = 0;
      // The frame count stands before the inner tags, so the ShowFrame tags are counted in
      // advance.
      for (const FlashTag& inner : t.timeline) frames += inner.kind == FlashTag::ShowFrame ? 1 : 0;
      if (frames > 65535) return fail("sprite " + std::to_string(t.id) + " has too many frames");
      f.u16(t.id).u16(uint16_t(frames));
      // The inner timeline goes into the sprite's own body, End tag included, and so counts
      // towards the sprite's length.
      return timeline(t.timeline, f) && emit(out, kFwTagDefineSprite, body);
    }
    case FlashTag::Place:
      return place(t.place, body) && emit(out, kFwTagPlaceObject2, body);
    case FlashTag::Remove:
      // For this kind the id field holds the depth to clear.
      f.u16(t.id);
      return emit(out, kFwTagRemoveObject2, body);
    case FlashTag::ShowFrame:
      return emit(out, kFwTagShowFrame, body);
    case FlashTag::DoAction:
      return actions(t.actions, body) && emit(out, kFwTagDoAction, body);
    case FlashTag::Jpeg:
    case FlashTag::Jpeg2:
      f.u16(t.id);
      body.bytes(fwFiller(t.bytes));
      return emit(out, t.kind == FlashTag::Jpeg ? kFwTagDefineBits : kFwTagJpeg2, body);
    case FlashTag::Jpeg3:
      // The picture's size is stored because the alpha bytes follow it directly and a reader has
      // to find where they start.
      f.u16(t.id).u32(t.bytes);
      body.bytes(fwFiller(t.bytes));
      body.bytes(std::vector<uint8_t>(t.alphaBytes, 0xFF));
      return emit(out, kFwTagJpeg3, body);
    case FlashTag::Lossless:
    case FlashTag::Lossless2:
      return lossless(t, body) &&
             emit(out, t.kind == FlashTag::Lossless ? kFwTagLossless : kFwTagLossless2, body);
    case FlashTag::ButtonSound:
      // Four zero sound ids, one for each button transition; an id of 0 has no sound record after
      // it.
      f.u16(t.id).u16(0).u16(0).u16(0).u16(0);
      return emit(out, kFwTagButtonSound, body);
    case FlashTag::SoundHead:
    case FlashTag::SoundHead2:
      // Playback and stream: 44 kHz, 16 bits, stereo; the stream ADPCM.
      f.u8(0x0F).u8(0x1F).u16(t.samples);
      return emit(out,
                  t.kind == FlashTag::SoundHead ? kFwTagSoundStreamHead : kFwTagSoundStreamHead2,
                  body);
    case FlashTag::SoundBlock:
      body.bytes(std::vector<uint8_t>(t.bytes, 0));
      return emit(out, kFwTagSoundStreamBlock, body);
    case FlashTag::Video:
      // No deblocking or smoothing; codec 2 (H.263).
      f.u16(t.id).u16(t.frames).u16(t.width).u16(t.height).u8(0).u8(2);
      return emit(out, kFwTagDefineVideoStream, body);
    case FlashTag::VideoFrame:
      f.u16(t.id).u16(t.frame);
      body.bytes(std::vector<uint8_t>(t.bytes, 0));
      return emit(out, kFwTagVideoFrame, body);
    case FlashTag::Raw:
      body.bytes(t.body);
      return emit(out, t.code, body, t.longHeader);
  }
  return fail("an unknown tag");
}

bool FwWriter::timeline(const std::vector<FlashTag>& tags, FieldWriter& out) {
  for (const FlashTag& t : tags) {
    if (!tag(t, out)) return false;
  }
  // An End tag closes the movie's timeline and a sprite's alike.
  out.u16(uint16_t(kFwTagEnd * 64));
  return bool(out) || fail("the movie could not be written");
}

}  // namespace

bool writeFlashMovie(const FlashMovie& movie, MemoryStream& out, std::string& error) {
  // fail() keeps an existing message, so an old one would hide the new cause.
  error.clear();
  FwWriter writer(error);
  FwBody body;
  body.rect(movie.frame);
  // The rate is 8.8 fixed point: 12 frames a second is 3072. It is clamped to 16 bits rather than
  // wrapped.
  const long rate = std::lround(double(movie.rate) * 256.0);
  // movie.count is written as it stands; unlike a sprite's frames, the movie's are not counted
  // here.
  body.fields().u16(uint16_t(rate > 65535 ? 65535 : rate < 0 ? 0 : rate)).u16(movie.count);
  if (!writer.timeline(movie.tags, body.fields())) return false;
  MemoryStream& content = body.stream();
  // Taken before compression, because the header states the uncompressed size even in a compressed
  // movie. The 8 covers the signature, version and length field, which stay uncompressed.
  const int64_t length = int64_t(content.size()) + 8;
  if (length > INT32_MAX) return writer.fail("the movie is larger than 2 GiB");
  if (movie.compressed && !content.compress(9))
    return writer.fail("the movie could not be compressed");
  const std::vector<uint8_t> bytes = fwContent(content);
  FieldWriter w(out);
  // `out` gets its first byte here, so a failure while building or compressing the movie writes
  // nothing to it.
  w.u8(movie.compressed ? 'C' : 'F').u8('W').u8('S').u8(movie.version).u32(uint32_t(length));
  if (!bytes.empty()) w.bytes(bytes.data(), int32_t(bytes.size()));
  return bool(w) || writer.fail("the movie could not be written");
}
