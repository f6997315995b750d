// Reading a movie: the 8-byte file header, the inflater for compressed
// movies, the frame header, the tag loop and the loader table.
#include "platform/flash/movie_def_impl.h"

#include <zlib.h>

#include <algorithm>

#include "platform/flash/kit_state.h"

namespace gameswf {

namespace {

std::vector<tag_loader>& movie_def_loader_table() {
  static std::vector<tag_loader> table;
  return table;
}

// Reads what the file holds after its header, at most `limit` bytes, without
// allocating ahead of the data.
std::vector<uint8_t> movie_def_read_rest(tu_file* in, size_t limit) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  while (bytes.size() < limit) {
    const int want = int(std::min(sizeof chunk, limit - bytes.size()));
    const int got = in->read_bytes(chunk, want);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + std::min(got, want));
  }
  return bytes;
}

// Inflates a compressed body of at most `expected` bytes; false on a damaged
// or cut stream.
bool movie_def_inflate(const std::vector<uint8_t>& packed, size_t expected,
                       std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  int status = Z_OK;
  while (out.size() < expected) {
    const size_t old = out.size();
    out.resize(std::min(expected, old + size_t(65536)));
    z.next_out = out.data() + old;
    z.avail_out = uInt(out.size() - old);
    status = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) break;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END || (status == Z_OK && out.size() == expected);
}

bool movie_def_in_sprite_tag(int code) {
  return code == 1 || code == 26 || code == 28 || code == 12;
}

}  // namespace

void fill_loader_table() {
  std::vector<tag_loader>& table = movie_def_loader_table();
  if (!table.empty()) return;
  table.assign(1001, nullptr);
  table[1] = load_show_frame;
  table[2] = table[22] = table[32] = load_define_shape;
  table[26] = load_place_object2;
  table[28] = load_remove_object2;
  table[39] = load_define_sprite;
  table[12] = load_do_action;
  table[6] = table[21] = table[35] = load_bitmap_jpeg;
  table[20] = table[36] = load_bitmap_lossless;
  for (int code : {17, 18, 45, 19, 60, 61}) table[size_t(code)] = load_sound_video;
  table[999] = load_zelk_null;
  table[1000] = load_zelk_texture;
}

tag_loader find_tag_loader(int tag_code) {
  const std::vector<tag_loader>& table = movie_def_loader_table();
  if (tag_code < 0 || size_t(tag_code) >= table.size()) return nullptr;
  return table[size_t(tag_code)];
}

bool read_tag_loop(load_context& ctx, swf_reader& r, bool in_sprite) {
  while (r.remaining() > 0) {
    const size_t start = r.position();
    const uint16_t header = r.u16();
    const int code = header >> 6;
    uint32_t length = header & 63u;
    if (length == 63) length = r.u32();
    if (!r || length > r.remaining()) {
      log_error("gameswf: tag %d at 0x%x runs past the end of its data\n", code,
                unsigned(start + ctx.position_base));
      return false;
    }
    swf_reader tag = r.sub(length);
    ctx.tag_start = start;
    ctx.tag_end = tag.end();
    if (code == 0) return true;
    tag_loader loader = nullptr;
    if (!in_sprite || movie_def_in_sprite_tag(code)) loader = find_tag_loader(code);
    if (loader && !loader(ctx, tag, code)) {
      log_error("gameswf: malformed tag %d at 0x%x\n", code, unsigned(start + ctx.position_base));
      return false;
    }
  }
  return true;
}

bool read_movie(movie_definition::impl& movie, tu_file* in, bool load_bitmaps) {
  uint8_t header[8] = {};
  const int got = in->read_bytes(header, 8);
  const uint32_t signature = header[0] | (header[1] << 8) | (header[2] << 16);
  const bool compressed = signature == 0x535743;  // "CWS"
  if (got != 8 || (signature != 0x535746 && !compressed)) {
    log_error("gameswf::movie_def_impl::read() -- file does not start with a SWF header!\n");
    return false;
  }
  movie.m_version = header[3];
  const uint32_t file_length =
      uint32_t(header[4] | (header[5] << 8) | (header[6] << 16)) | (uint32_t(header[7]) << 24);
  if (file_length < 8 || file_length - 8 > kit_max_movie_bytes) {
    log_error("gameswf: movie length %u is out of range\n", unsigned(file_length));
    return false;
  }
  const size_t expected = file_length - 8;
  std::vector<uint8_t> body;
  if (compressed) {
    const std::vector<uint8_t> packed = movie_def_read_rest(in, kit_max_movie_bytes);
    if (!movie_def_inflate(packed, expected, body)) {
      log_error("gameswf: can't inflate the compressed movie\n");
      return false;
    }
  } else {
    body = movie_def_read_rest(in, expected);
  }

  load_context ctx;
  ctx.movie = &movie;
  ctx.target = &movie.m_timeline;
  ctx.load_bitmaps = load_bitmaps;
  ctx.body = body.data();
  ctx.body_size = body.size();
  ctx.position_base = compressed ? 0 : 8;
  std::vector<uint8_t> capture;
  if (kit().import_output) ctx.capture = &capture;

  swf_reader r(body.data(), 0, body.size());
  movie.m_frame_rect = r.read_rect();
  movie.m_frame_rate = float(r.u16()) / 256.0f;
  const int frame_count = r.u16();
  if (!r) {
    log_error("gameswf: movie header is cut short\n");
    return false;
  }
  movie.m_timeline.m_frame_count = std::max(frame_count, 1);
  movie.m_timeline.m_frames.assign(size_t(movie.m_timeline.m_frame_count), {});
  if (!read_tag_loop(ctx, r, false)) return false;

  if (ctx.capture) {
    capture.insert(capture.end(), body.begin() + long(ctx.last_copied),
                   body.begin() + long(r.position()));
    uLongf packed_size = compressBound(uLong(capture.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, capture.data(), uLong(capture.size()), 9) != Z_OK) {
      log_error("gameswf: can't compress the imported movie\n");
      return false;
    }
    const uint32_t length = uint32_t(capture.size() + 8);
    const uint8_t out_header[8] = {0x43,
                                   0x57,
                                   0x53,
                                   0x08,
                                   uint8_t(length),
                                   uint8_t(length >> 8),
                                   uint8_t(length >> 16),
                                   uint8_t(length >> 24)};
    tu_file* out = kit().import_output;
    if (out->write_bytes(out_header, 8) != 8 ||
        out->write_bytes(packed.data(), int(packed_size)) != int(packed_size)) {
      log_error("gameswf: can't write the imported movie\n");
      return false;
    }
  }
  return true;
}

void write_swf_tag_header(std::vector<uint8_t>& out, int tag_code, uint32_t length) {
  if (length < 63) {
    const uint16_t h = uint16_t(tag_code * 64 + int(length));
    out.push_back(uint8_t(h));
    out.push_back(uint8_t(h >> 8));
    return;
  }
  const uint16_t h = uint16_t(tag_code * 64 + 63);
  out.push_back(uint8_t(h));
  out.push_back(uint8_t(h >> 8));
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
}

void rewriteSwfTag(load_context& ctx, int tag_code, int id, const uint8_t* payload,
                   size_t payload_size) {
  if (!ctx.capture) return;
  // The loaders read from memory, so the reading position needs no saving.
  if (ctx.tag_start > ctx.last_copied)
    ctx.capture->insert(ctx.capture->end(), ctx.body + ctx.last_copied, ctx.body + ctx.tag_start);
  ctx.last_copied = std::max(ctx.last_copied, ctx.tag_end);
  write_swf_tag_header(*ctx.capture, tag_code, uint32_t(payload_size + 2));
  ctx.capture->push_back(uint8_t(id));
  ctx.capture->push_back(uint8_t(id >> 8));
  if (payload_size) ctx.capture->insert(ctx.capture->end(), payload, payload + payload_size);
}

}  // namespace gameswf
