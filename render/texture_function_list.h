// The image program a texture name may carry in front of it
// (">word;word;>plain"): its parser, its canonical writer and the steps that
// turn the plain name's image into the texture's image.
#pragma once

#include <cstdint>
#include <string>

class ImageBuffer;

// Where the alpha-dilation step finds its mask images by name. The image
// cache implements it; until one is connected no mask can be had.
class TextureFunctionImageSource {
 public:
  virtual ~TextureFunctionImageSource() = default;
  // The decoded image of that name, kept alive by the source at least until
  // the next call; null when there is none.
  virtual const ImageBuffer* dilationMask(const std::string& name) = 0;
};

class TextureFunctionList {
 public:
  static constexpr uint32_t kAny = 0x1;
  static constexpr uint32_t kAtlas = 0x2;
  static constexpr uint32_t kBorder = 0x4;
  static constexpr uint32_t kMono = 0x8;
  static constexpr uint32_t kClamp = 0x10;
  static constexpr uint32_t kBlurX = 0x20;
  static constexpr uint32_t kBlurY = 0x40;
  static constexpr uint32_t kAlphaDilation = 0x80;
  // Atlas flags.
  static constexpr uint32_t kAtlasRotate = 0x2;

  // Names and values keep at most this many characters.
  static constexpr size_t kNameMax = 127;
  // `format` gives at most this many characters.
  static constexpr size_t kFormatMax = 255;
  // Blur radii beyond this are taken as this: a wider kernel only costs time
  // on any texture the device can hold.
  static constexpr int32_t kBlurRadiusMax = 1024;
  // Border widths are kept in [0, kBorderWidthMax].
  static constexpr float kBorderWidthMax = 16384.0f;

  struct Blur {
    uint8_t isX = 0;
    int32_t radius = 0;
  };

  explicit TextureFunctionList(const std::string& name = std::string());

  // Empty list, empty plain name.
  void clear();
  // Reads `text`: a leading ">...>" prefix of words, then the plain name.
  // False (logged) when the words cannot be read; the plain name is then
  // empty.
  bool parse(const std::string& text);
  // The canonical text: the prefix in fixed word order (none without
  // functions) and the plain name, at most kFormatMax characters.
  std::string format() const;

  // Setters for lists that code builds rather than parses (an interface
  // item's hit mask, its particle mask); each adds kAny with its function.
  // Or-s `functions` (the flag bits above) into the list; the mono and
  // clamp markers follow their bits. Bits of functions that carry a value
  // (border, atlas, dilation, blurs) keep the value the list holds.
  void addFunctions(uint32_t functions);
  // The alpha-dilation step and its kernel image (at most kNameMax
  // characters). The kernel's size sets the reach: a kernel of
  // (2n + 1) x (2n + 1) pixels grows the alpha by n pixels on every side.
  void setDilationMask(const std::string& name);
  // The atlas step: fractions of the image size, clamped into [0, 1] and put
  // in order corner by corner as a parsed rectangle is; `rotate` transposes.
  void setAtlas(float u, float v, float u1, float v1, bool rotate);
  // Runs the present functions on `source`. Without functions the answer is
  // `source`; otherwise each step writes into `destination` (which may be
  // `source`) and the answer is `destination`, or null when a step failed
  // (logged).
  const ImageBuffer* apply(const ImageBuffer& source, ImageBuffer& destination) const;

  uint32_t flags() const { return m_flags; }
  bool any() const { return (m_flags & kAny) != 0; }
  const std::string& name() const { return m_name; }
  const std::string& maskName() const { return m_maskName; }
  const Blur& blurX() const { return m_blurX; }
  const Blur& blurY() const { return m_blurY; }
  // Outer, fade-in, solid and fade-out widths in pixels.
  const float* border() const { return m_border; }
  uint32_t atlasFlags() const { return m_atlasFlags; }
  // u, v, u1, v1 as fractions of the image size, each in [0, 1], u <= u1
  // and v <= v1.
  const float* atlas() const { return m_atlas; }

  // The source of mask images for every list; null disconnects.
  static void setImageSource(TextureFunctionImageSource* source);
  static TextureFunctionImageSource* imageSource();

 private:
  // Each reader tries its word at `p`; on success it moves `p` past the word
  // and its value (not past a following ";") and answers true.
  bool readBorder(const std::string& text, size_t& p);
  bool readAtlas(const std::string& text, size_t& p);
  bool readMask(const std::string& text, size_t& p);
  bool readBlur(const std::string& text, size_t& p, const char* word, Blur& blur,
                uint32_t flag);

  bool applyAtlas(const ImageBuffer& in, ImageBuffer& out) const;
  bool applyDilation(const ImageBuffer& in, ImageBuffer& out) const;
  bool applyBlur(const ImageBuffer& in, ImageBuffer& out, const Blur& blur) const;

  std::string m_maskName;
  Blur m_blurX;
  Blur m_blurY;
  float m_border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t m_mono = 0;
  uint8_t m_clamp = 0;
  uint32_t m_atlasFlags = 0;
  float m_atlas[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::string m_name;
  uint32_t m_flags = 0;
};
