// Builds movie files for the kit's and the movie host's tests field by field,
// from the movie format's tables: bit fields most significant bit first, byte
// fields little-endian, tag headers in their short and long forms.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace flash_test {

class swf_bits {
 public:
  swf_bits& ub(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (m_bit == 0) m_bytes.push_back(0);
      if ((value >> i) & 1u) m_bytes.back() |= uint8_t(0x80u >> m_bit);
      m_bit = (m_bit + 1) & 7;
    }
    return *this;
  }
  swf_bits& sb(int32_t value, int bits) {
    return ub(uint32_t(value) & (bits == 32 ? ~0u : ((1u << bits) - 1)), bits);
  }
  swf_bits& align() {
    m_bit = 0;
    return *this;
  }
  swf_bits& u8(uint32_t v) {
    align();
    m_bytes.push_back(uint8_t(v));
    return *this;
  }
  swf_bits& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  swf_bits& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  swf_bits& f32(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return u32(b);
  }
  swf_bits& text(const std::string& s) {
    for (char c : s) u8(uint8_t(c));
    return u8(0);
  }
  swf_bits& raw(const std::string& s) {
    align();
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    return *this;
  }
  // RECT: 5-bit field size, then x min, x max, y min, y max.
  swf_bits& rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int bits = 16) {
    return align()
        .ub(uint32_t(bits), 5)
        .sb(x0, bits)
        .sb(x1, bits)
        .sb(y0, bits)
        .sb(y1, bits)
        .align();
  }
  // MATRIX with a translation only (no scale, no rotation).
  swf_bits& translate(int32_t tx, int32_t ty) {
    return align().ub(0, 1).ub(0, 1).ub(16, 5).sb(tx, 16).sb(ty, 16).align();
  }
  // MATRIX with a scale (16.16) and a translation.
  swf_bits& scale_translate(int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
    return align()
        .ub(1, 1)
        .ub(20, 5)
        .sb(sx, 20)
        .sb(sy, 20)
        .ub(0, 1)
        .ub(16, 5)
        .sb(tx, 16)
        .sb(ty, 16)
        .align();
  }
  std::string str() const { return std::string(m_bytes.begin(), m_bytes.end()); }
  size_t size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
  int m_bit = 0;
};

// A tag: u16 code x 64 + length below 63, else code x 64 + 63 and a u32.
inline std::string tag(int code, const std::string& payload, bool force_long = false) {
  swf_bits b;
  if (payload.size() < 63 && !force_long) {
    b.u16(uint32_t(code * 64) + uint32_t(payload.size()));
  } else {
    b.u16(uint32_t(code * 64 + 63)).u32(uint32_t(payload.size()));
  }
  return b.str() + payload;
}

inline std::string end_tag() { return tag(0, ""); }
inline std::string show_frame() { return tag(1, ""); }

// The body after the 8-byte file header: frame rectangle, rate (8.8), count.
inline std::string movie_body(const std::string& tags, int32_t width_twips = 2000,
                              int32_t height_twips = 1000, uint32_t rate_8_8 = 10 * 256,
                              uint32_t frames = 1) {
  swf_bits b;
  b.rect(0, width_twips, 0, height_twips).u16(rate_8_8).u16(frames);
  return b.str() + tags;
}

inline std::string header(const char* signature, int version, uint32_t length) {
  swf_bits b;
  b.raw(std::string(signature, 3)).u8(uint32_t(version)).u32(length);
  return b.str();
}

inline std::string fws(const std::string& body, int version = 8) {
  return header("FWS", version, uint32_t(body.size() + 8)) + body;
}

inline std::string deflate_bytes(const std::string& data, int level = 6) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), level);
  out.resize(size);
  return out;
}

inline std::string inflate_bytes(const std::string& data, size_t size) {
  std::string out(size, '\0');
  uLongf got = uLongf(size);
  if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &got,
                 reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())) != Z_OK)
    return "<inflate failed>";
  out.resize(got);
  return out;
}

inline std::string cws(const std::string& body, int version = 8) {
  return header("CWS", version, uint32_t(body.size() + 8)) + deflate_bytes(body);
}

// Fill styles, each without the list's count: a solid colour as DefineShape
// (RGB) or DefineShape3 (RGBA) writes it, and a clipped bitmap (type 0x41)
// under an identity matrix.
inline std::string solid_rgb(uint32_t rgb) {
  return swf_bits().u8(0x00).u8(rgb >> 16).u8(rgb >> 8).u8(rgb).str();
}
inline std::string solid_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return swf_bits().u8(0x00).u8(r).u8(g).u8(b).u8(a).str();
}
inline std::string clipped_bitmap(int bitmap_id) {
  // MATRIX: no scale, no rotation, 0-bit translation.
  return swf_bits().u8(0x41).u16(uint32_t(bitmap_id)).u8(0x00).str();
}

// A shape tag (DefineShape 2, DefineShape3 32) of one rectangle (x0..x1,
// y0..y1 in twips) with the one fill style `fill`: on the right of the edges
// as they run clockwise on screen (fill style 1), or on their left (fill
// style 0).
inline std::string one_fill_rect(int code, int id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 const std::string& fill, bool fill_on_left = false) {
  swf_bits s;
  s.u16(uint32_t(id)).rect(x0, x1, y0, y1);
  s.u8(1).raw(fill);    // one fill style
  s.u8(0);              // no line styles
  s.ub(1, 4).ub(0, 4);  // 1 fill bit, 0 line bits
  // Style change: move to (x0, y0), the fill style's side = 1.
  s.ub(0, 1).ub(0, 1).ub(0, 1).ub(fill_on_left ? 0 : 1, 1).ub(fill_on_left ? 1 : 0, 1).ub(1, 1);
  s.ub(16, 5).sb(x0, 16).sb(y0, 16).ub(1, 1);
  auto straight = [&s](int32_t dx, int32_t dy) {
    s.ub(1, 1).ub(1, 1).ub(14, 4).ub(1, 1).sb(dx, 16).sb(dy, 16);  // general line, 16-bit deltas
  };
  straight(x1 - x0, 0);
  straight(0, y1 - y0);
  straight(x0 - x1, 0);
  straight(0, y0 - y1);
  s.ub(0, 1).ub(0, 5).align();  // end of shape
  return tag(code, s.str());
}

// A DefineShape3 of one solid rectangle with the fill on its right.
inline std::string rect_shape(int id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              uint8_t r = 255, uint8_t g = 0, uint8_t b = 0) {
  return one_fill_rect(32, id, x0, y0, x1, y1, solid_rgba(r, g, b));
}

// The engine's own tag (1000): the id of the engine texture a movie binds.
inline std::string engine_texture(int id) { return tag(1000, swf_bits().u16(uint32_t(id)).str()); }

// PlaceObject2 of a new character at a depth, with a translation, and a
// clip depth when given.
inline std::string place(int character, int depth, int32_t tx = 0, int32_t ty = 0,
                         int clip_depth = 0) {
  swf_bits b;
  b.u8(0x02 | 0x04 | (clip_depth ? 0x40 : 0)).u16(uint32_t(depth)).u16(uint32_t(character));
  b.translate(tx, ty);
  if (clip_depth) b.u16(uint32_t(clip_depth));
  return tag(26, b.str());
}

inline std::string remove_depth(int depth) {
  return tag(28, swf_bits().u16(uint32_t(depth)).str());
}

// DoAction with the given action records and the End action.
inline std::string do_action(const std::string& records) {
  return tag(12, records + std::string(1, '\0'));
}

// Action records.
inline std::string push_string(const std::string& s) {
  swf_bits b;
  b.u8(0x96).u16(uint32_t(s.size() + 2)).u8(0).text(s);
  return b.str();
}
inline std::string push_int(int32_t v) {
  return swf_bits().u8(0x96).u16(5).u8(7).u32(uint32_t(v)).str();
}
inline std::string call_function() { return swf_bits().u8(0x3D).str(); }
inline std::string call_method() { return swf_bits().u8(0x52).str(); }
inline std::string get_variable() { return swf_bits().u8(0x1C).str(); }
inline std::string action_stop() { return swf_bits().u8(0x07).str(); }
inline std::string action_play() { return swf_bits().u8(0x06).str(); }
inline std::string action_pop() { return swf_bits().u8(0x17).str(); }

// One argument of a call: a string, or an integer where `text` is null.
// Implicit, so that a call's arguments read as written: {"a", 5, "c"}.
struct call_arg {
  call_arg(const char* s) : text(s) {}  // NOLINT: implicit
  call_arg(int32_t v) : number(v) {}    // NOLINT: implicit
  const char* text = nullptr;
  int32_t number = 0;
};

// name(arguments...) as a movie calls a function: the arguments last first,
// their count, the name, CallFunction, and the result popped.
inline std::string call_and_pop(const std::string& name, std::initializer_list<call_arg> args) {
  std::string out;
  for (auto a = args.end(); a != args.begin();) {
    --a;
    out += a->text ? push_string(a->text) : push_int(a->number);
  }
  return out + push_int(int32_t(args.size())) + push_string(name) + call_function() + action_pop();
}

// DefineSprite: id, frame count, its control tags (End added).
inline std::string sprite(int id, int frames, const std::string& tags) {
  return tag(39, swf_bits().u16(uint32_t(id)).u16(uint32_t(frames)).str() + tags + end_tag());
}

// A DefineShape3 written record by record: the style lists (each already
// encoded, count first), then 2 fill index bits and 1 line index bit.
class shape_builder {
 public:
  shape_builder(int id, const std::string& fill_styles, const std::string& line_styles) {
    m_bits.u16(uint32_t(id)).rect(-4000, 4000, -4000, 4000).raw(fill_styles).raw(line_styles);
    m_bits.ub(2, 4).ub(1, 4);
  }
  // Style change with a move and all three styles (0 for none).
  shape_builder& move(int32_t x, int32_t y, int fill0, int fill1, int line) {
    m_bits.ub(0, 1).ub(0, 1).ub(1, 1).ub(1, 1).ub(1, 1).ub(1, 1);
    m_bits.ub(16, 5)
        .sb(x, 16)
        .sb(y, 16)
        .ub(uint32_t(fill0), 2)
        .ub(uint32_t(fill1), 2)
        .ub(uint32_t(line), 1);
    return *this;
  }
  shape_builder& line(int32_t dx, int32_t dy) {
    m_bits.ub(1, 1).ub(1, 1).ub(14, 4).ub(1, 1).sb(dx, 16).sb(dy, 16);
    return *this;
  }
  // A curve: control point, then anchor, each relative to the one before.
  shape_builder& curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    m_bits.ub(1, 1).ub(0, 1).ub(14, 4).sb(cdx, 16).sb(cdy, 16).sb(adx, 16).sb(ady, 16);
    return *this;
  }
  std::string tag() {
    swf_bits b = m_bits;
    b.ub(0, 6).align();
    return flash_test::tag(32, b.str());
  }

 private:
  swf_bits m_bits;
};

inline std::string solid_fills(std::initializer_list<uint32_t> rgba_values) {
  swf_bits b;
  b.u8(uint32_t(rgba_values.size()));
  for (uint32_t v : rgba_values) {
    b.raw(solid_rgba(uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)));
  }
  return b.str();
}
inline std::string no_styles() { return std::string(1, '\0'); }

}  // namespace flash_test
