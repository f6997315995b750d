// JPEG images through libjpeg, both ways in memory. libjpeg reports errors by
// a jump back into the codec functions below; nothing there owns a C++
// resource across a libjpeg call (the encoder's scanline row comes from
// libjpeg's own pools, the decoder writes into an image its caller owns, the
// output block lives in the heap context), so the jump skips no destructor.
// Errors and warnings are logged with libjpeg's text.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

// Decoding writes B, G, R[, A] pixels through libjpeg-turbo's colour spaces.
#if !defined(JCS_EXTENSIONS) || !defined(JCS_ALPHA_EXTENSIONS)
#error "libjpeg-turbo's extended colour spaces (JCS_EXT_BGR, JCS_EXT_BGRA) are needed"
#endif

#include "core/data_stream.h"
#include "core/log.h"
#include "files/image_buffer.h"

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back its address
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void jpegOutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  logWarning("JPEG: %s", text);
}

void useEngineErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegErrorExit;
  errors.manager.output_message = jpegOutputMessage;
  errors.message[0] = '\0';
}

// Source over a memory block: skips are bounded by the bytes left, and an
// end-of-image marker is supplied when the data runs out.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void sourceInit(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr info) {
  WARNMS(info, JWRN_JPEG_EOF);
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void sourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  if (size_t(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void sourceTerm(j_decompress_ptr) {}

struct JpegDecoder {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_source_mgr source;
};

// Rows handed to libjpeg per read: the 16 rows of an MCU row of the common
// 2 x 2 sampling, so one call usually decodes a whole MCU row.
constexpr JDIMENSION kRowsPerRead = 16;

bool reportJpegFailure(const JpegErrors& errors) {
  return logError("JPEG: Can't decode image: %s", errors.message);
}

bool decodeSteps(JpegDecoder* d, const uint8_t* bytes, int32_t count, bool withAlpha,
                 ImageBuffer* image) {
  jpeg_decompress_struct* info = &d->info;
  info->err = &d->errors.manager;
  if (setjmp(d->errors.jump)) {
    jpeg_destroy_decompress(info);
    return reportJpegFailure(d->errors);
  }
  jpeg_create_decompress(info);
  d->source.init_source = sourceInit;
  d->source.fill_input_buffer = sourceFill;
  d->source.skip_input_data = sourceSkip;
  d->source.resync_to_restart = jpeg_resync_to_restart;
  d->source.term_source = sourceTerm;
  d->source.next_input_byte = bytes;
  d->source.bytes_in_buffer = size_t(count);
  info->src = &d->source;

  jpeg_read_header(info, TRUE);
  if (int64_t(info->image_width) * info->image_height > ImageBuffer::kMaxPixels) {
    jpeg_destroy_decompress(info);
    return logError("JPEG: Image is too large [%ux%u]", info->image_width, info->image_height);
  }
  info->dct_method = JDCT_IFAST;
  // libjpeg writes the image's own pixels: B, G, R, or B, G, R and an opaque
  // alpha (255), from colour and grey files alike.
  const int bytesPerPixel = withAlpha ? 4 : 3;
  info->out_color_space = withAlpha ? JCS_EXT_BGRA : JCS_EXT_BGR;
  jpeg_start_decompress(info);
  if (info->output_components != bytesPerPixel) {
    jpeg_destroy_decompress(info);
    return logError("JPEG: Can't decode image: %i colour components", info->output_components);
  }
  // Every byte of the image is written below or the decode fails.
  if (!image->allocateForDecode(int32_t(info->output_width), int32_t(info->output_height),
                                bytesPerPixel)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  // Straight into the image's rows, several a call.
  JSAMPROW rows[kRowsPerRead];
  while (info->output_scanline < info->output_height) {
    const JDIMENSION first = info->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, info->output_height - first);
    for (JDIMENSION k = 0; k < count; ++k) rows[k] = image->pixelAt(0, int(first + k));
    if (jpeg_read_scanlines(info, rows, count) == 0) break;
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return true;
}

// Destination over a heap block that grows when libjpeg fills it.
struct JpegEncoder {
  jpeg_compress_struct info;
  JpegErrors errors;
  jpeg_destination_mgr destination;
  std::vector<uint8_t> block;
};

JpegEncoder* encoderOf(j_compress_ptr info) { return static_cast<JpegEncoder*>(info->client_data); }

void destinationInit(j_compress_ptr info) {
  JpegEncoder* e = encoderOf(info);
  e->destination.next_output_byte = e->block.data();
  e->destination.free_in_buffer = e->block.size();
}

boolean destinationEmpty(j_compress_ptr info) {
  JpegEncoder* e = encoderOf(info);
  // libjpeg calls this only when the whole block is used.
  size_t used = e->block.size();
  bool grown = true;
  try {
    e->block.resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT(info, JERR_OUT_OF_MEMORY);
  e->destination.next_output_byte = e->block.data() + used;
  e->destination.free_in_buffer = e->block.size() - used;
  return TRUE;
}

void destinationTerm(j_compress_ptr info) {
  JpegEncoder* e = encoderOf(info);
  e->block.resize(e->block.size() - e->destination.free_in_buffer);
}

bool encodeSteps(JpegEncoder* e, const ImageBuffer* image, int quality) {
  jpeg_compress_struct* info = &e->info;
  info->err = &e->errors.manager;
  info->client_data = e;
  if (setjmp(e->errors.jump)) {
    jpeg_destroy_compress(info);
    return logError("JPEG: Can't encode image: %s", e->errors.message);
  }
  jpeg_create_compress(info);
  e->destination.init_destination = destinationInit;
  e->destination.empty_output_buffer = destinationEmpty;
  e->destination.term_destination = destinationTerm;
  info->dest = &e->destination;
  info->image_width = JDIMENSION(image->width());
  info->image_height = JDIMENSION(image->height());
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, FALSE);
  info->optimize_coding = TRUE;
  jpeg_start_compress(info, TRUE);
  JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                              info->image_width * 3, 1);
  while (info->next_scanline < info->image_height) {
    image->getRowRgb(int(info->next_scanline), row[0]);
    jpeg_write_scanlines(info, row, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return true;
}

}  // namespace

bool ImageBuffer::decodeJpeg(const uint8_t* bytes, int32_t count, bool withAlpha) {
  if (!bytes || count <= 1 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  std::unique_ptr<JpegDecoder> decoder(new (std::nothrow) JpegDecoder());
  if (!decoder) return logError("JPEG: Can't allocate the decoder");
  useEngineErrors(decoder->errors);
  ImageBuffer image;
  if (!decodeSteps(decoder.get(), bytes, count, withAlpha, &image)) return false;
  swap(image);
  return true;
}

bool ImageBuffer::encodeJpeg(int quality, std::vector<uint8_t>& out) const {
  out.clear();
  if (isRle() || m_bytesPerPixel == 0) return logError("JPEG: Can't encode image: no pixels");
  std::unique_ptr<JpegEncoder> encoder(new (std::nothrow) JpegEncoder());
  if (!encoder) return logError("JPEG: Can't allocate the encoder");
  useEngineErrors(encoder->errors);
  int64_t start = int64_t(m_width) * m_height * 4;
  try {
    encoder->block.resize(size_t(start < 1024 ? 1024 : start));
  } catch (const std::bad_alloc&) {
    return logError("JPEG: Can't allocate the output block");
  }
  if (!encodeSteps(encoder.get(), this, quality)) return false;
  out.swap(encoder->block);
  return true;
}

bool ImageBuffer::saveJpeg(DataStream& stream, int quality) const {
  std::vector<uint8_t> bytes;
  if (!encodeJpeg(quality, bytes)) return false;
  if (stream.writeExact(bytes.data(), int32_t(bytes.size())) < 0) {
    return logError("JPEG: Can't write [%zu] bytes", bytes.size());
  }
  return true;
}
