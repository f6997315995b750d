// The changed media loaders: bitmap tags (JPEG never decoded, lossless
// pictures decoded only in the loading mode), sound and video tags parsed
// and dropped, each rewritten into the engine tags while a movie is
// imported; and the engine tags 999 (removed media) and 1000 (a bitmap whose
// picture is the movie's next engine texture).
#include <zlib.h>

#include "platform/flash/kit_state.h"
#include "platform/flash/movie_def_impl.h"

namespace gameswf {

namespace {

void media_add_bitmap_character(load_context& ctx, int id, bitmap_info* bitmap) {
  auto def = std::make_shared<bitmap_character_def>();
  def->m_bitmap = bitmap;
  ctx.movie->add_bitmap(bitmap);
  ctx.movie->m_characters[id] = def;
}

bitmap_info* media_empty_bitmap() {
  render_handler* h = kit().handler;
  return h ? h->create_bitmap_info_empty() : nullptr;
}

// Inflates exactly `size` bytes of picture data; false when the stream is
// damaged or short.
bool media_inflate(swf_reader& tag, size_t size, std::vector<uint8_t>& out) {
  out.assign(size, 0);
  uLongf out_size = uLongf(size);
  const uLong in_size = uLong(tag.remaining());
  const int status = uncompress(out.data(), &out_size, tag.data() + tag.position(), in_size);
  return status == Z_OK && out_size == size;
}

// Decodes a lossless picture into RGBA rows (alpha 255 for tag 20).
bool media_decode_lossless(swf_reader& tag, int tag_code, int format, int width, int height,
                           std::vector<uint8_t>& rgba_out) {
  const bool alpha = tag_code == 36;
  const size_t w = size_t(width), h = size_t(height);
  rgba_out.assign(w * h * 4, 255);
  std::vector<uint8_t> data;
  if (format == 3) {
    const size_t colours = size_t(tag.u8()) + 1;
    const size_t entry = alpha ? 4 : 3;
    const size_t pitch = (w + 3) & ~size_t(3);
    if (!tag || !media_inflate(tag, colours * entry + pitch * h, data)) return false;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const size_t index = data[colours * entry + y * pitch + x];
        uint8_t* p = &rgba_out[(y * w + x) * 4];
        if (index >= colours) continue;
        const uint8_t* c = &data[index * entry];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = alpha ? c[3] : 255;
      }
    return true;
  }
  if (format == 4 && !alpha) {
    const size_t pitch = (w * 2 + 3) & ~size_t(3);
    if (!media_inflate(tag, pitch * h, data)) return false;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        const uint8_t* s = &data[y * pitch + x * 2];
        const unsigned v = unsigned(s[0] << 8 | s[1]);  // 1 reserved bit, 5 bits each
        uint8_t* p = &rgba_out[(y * w + x) * 4];
        p[0] = uint8_t(((v >> 10) & 31) << 3);
        p[1] = uint8_t(((v >> 5) & 31) << 3);
        p[2] = uint8_t((v & 31) << 3);
      }
    return true;
  }
  if (format == 5) {
    if (!media_inflate(tag, w * h * 4, data)) return false;
    for (size_t i = 0; i < w * h; ++i) {
      const uint8_t* s = &data[i * 4];  // reserved or alpha, then red, green, blue
      uint8_t* p = &rgba_out[i * 4];
      p[0] = s[1], p[1] = s[2], p[2] = s[3], p[3] = alpha ? s[0] : 255;
    }
    return true;
  }
  return false;
}

}  // namespace

bool load_bitmap_jpeg(load_context& ctx, swf_reader& tag, int tag_code) {
  const unsigned pos = unsigned(tag.position() + ctx.position_base);
  const int id = tag.u16();
  if (tag_code == 35) tag.u32();  // offset of the alpha data
  if (!tag) return false;
  if (kit().verbose_parse) {
    if (tag_code == 21) log_msg("  define_bits_jpeg2_loader: charid = %d pos = 0x%x\n", id, pos);
    if (tag_code == 35) log_msg("  define_bits_jpeg3_loader: charid = %d pos = 0x%x\n", id, pos);
  }
  if (ctx.load_bitmaps) {
    if (tag_code == 35)
      log_error("gameswf is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n");
    else
      log_error("gameswf is not linked to jpeglib -- can't load jpeg image data!\n");
  }
  media_add_bitmap_character(ctx, id, media_empty_bitmap());
  rewriteSwfTag(ctx, 1000, id, nullptr, 0);
  return true;
}

bool load_bitmap_lossless(load_context& ctx, swf_reader& tag, int tag_code) {
  const int id = tag.u16();
  const int format = tag.u8();
  const int width = tag.u16();
  const int height = tag.u16();
  if (!tag) return false;
  if (kit().verbose_parse)
    log_msg("  defbitslossless2: tag_type = %d, id = %d, fmt = %d, w = %d, h = %d\n", tag_code, id,
            format, width, height);
  bitmap_info* bitmap = nullptr;
  render_handler* h = kit().handler;
  if (ctx.load_bitmaps && h) {
    if (int64_t(width) * height > kit_max_bitmap_pixels) {
      log_error("gameswf: bitmap %d of %dx%d pixels is too large\n", id, width, height);
      return false;
    }
    std::vector<uint8_t> pixels;
    if (width > 0 && height > 0 &&
        !media_decode_lossless(tag, tag_code, format, width, height, pixels)) {
      log_error("gameswf: can't decode lossless bitmap %d (format %d)\n", id, format);
      return false;
    }
    if (tag_code == 20) {
      image_rgb image;
      image.m_width = width, image.m_height = height, image.m_pitch = width * 3;
      image.m_data.resize(size_t(width) * size_t(height) * 3);
      for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        for (int c = 0; c < 3; ++c) image.m_data[i * 3 + size_t(c)] = pixels[i * 4 + size_t(c)];
      bitmap = h->create_bitmap_info_rgb(&image);
    } else {
      image_rgba image;
      image.m_width = width, image.m_height = height, image.m_pitch = width * 4;
      image.m_data = std::move(pixels);
      bitmap = h->create_bitmap_info_rgba(&image);
    }
  } else {
    bitmap = media_empty_bitmap();
  }
  media_add_bitmap_character(ctx, id, bitmap);
  rewriteSwfTag(ctx, 1000, id, nullptr, 0);
  return true;
}

bool load_sound_video(load_context& ctx, swf_reader& tag, int tag_code) {
  int id = 0;
  switch (tag_code) {
    case 17:  // DefineButtonSound: the button, then its four sounds
      id = tag.u16();
      if (!tag) return false;
      log_error("Ignore sound button resource: DELETED");
      break;
    case 18:
    case 45:  // SoundStreamHead(2): playback and stream formats, sample count
      tag.u8();
      tag.u8();
      tag.u16();
      if (!tag) return false;
      log_error("Ignore SOUND resource: DELETED");
      break;
    case 19:  // SoundStreamBlock: the samples of one frame
      log_error("Ignore SOUND STREAM resource: DELETED");
      break;
    case 60:  // DefineVideoStream: id, frames, width, height, flags, codec
      id = tag.u16();
      tag.u16();
      tag.u16();
      tag.u16();
      tag.u8();
      tag.u8();
      if (!tag) return false;
      log_error("Ignore VIDEO definition resource: DELETED");
      break;
    default:  // VideoFrame: the stream's id, the frame, its data
      id = tag.u16();
      tag.u16();
      if (!tag) return false;
      log_error("Ignore VIDEO resource: DELETED");
      break;
  }
  rewriteSwfTag(ctx, 999, id, nullptr, 0);
  return true;
}

bool load_zelk_null(load_context& ctx, swf_reader& tag, int) {
  const unsigned pos = unsigned(tag.position() + ctx.position_base);
  const int id = tag.u16();
  if (!tag) return false;
  if (kit().verbose_parse) log_msg("  define_zelk_null_loader: charid = %d pos = 0x%x\n", id, pos);
  return true;
}

bool load_zelk_texture(load_context& ctx, swf_reader& tag, int) {
  const unsigned pos = unsigned(tag.position() + ctx.position_base);
  const int id = tag.u16();
  if (!tag) return false;
  // A text may follow (older converters wrote the texture's name); it is
  // read and ignored.
  if (tag.remaining() > 0) tag.cstring();
  if (kit().verbose_parse)
    log_msg("  define_zelk_texture_loader: charid = %d pos = 0x%x\n", id, pos);
  render_handler* h = kit().handler;
  media_add_bitmap_character(ctx, id, h ? h->create_bitmap_info_texture(nullptr) : nullptr);
  return true;
}

}  // namespace gameswf
