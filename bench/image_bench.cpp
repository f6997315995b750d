// Image decoding, each next to a baseline that decodes the same bytes with
// the library alone into a buffer it reuses:
//   BM_LoadPng    a 2048 x 2048 RGB PNG through   / libpng with the same
//                 ImageBuffer::loadFromMemory        transforms (B, G, R order,
//                                                    interlace handling)
//   BM_LoadJpeg   a 2048 x 2048 colour JPEG        / libjpeg with the same
//                 through loadFromMemory             settings (fast integer
//                                                    IDCT), 16 rows a call
// The files are made at start, in memory, with libpng and libjpeg, from one
// picture: smooth gradients with a little noise, as textures and screenshots
// tend to be.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "files/image_buffer.h"

namespace {

// Both compressed files come from one generated picture, built on the first call of files() and
// shared by the four benchmarks. Each benchmark fetches its file before its timed loop and decodes
// it once per iteration, either through an ImageBuffer or with the library's own calls. Library
// errors in the baselines come back by longjmp as a false result, which ends the benchmark with an
// error. Throughput is counted in decoded RGB bytes, so an engine decode and its baseline compare
// directly.
constexpr int kSide = 2048;
using Bytes = std::vector<uint8_t>;

// R, G, B rows of the picture.
Bytes picture() {
  Bytes rgb(size_t(kSide) * kSide * 3);
  // The fixed seed gives the same noise, and so the same pixels to compress, in every run.
  std::mt19937 random(5);
  uint8_t* p = rgb.data();
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x, p += 3) {
      // One value from -4 to 4 is shared by the three channels of a pixel.
      const int noise = int(random() % 9) - 4;
      // The sum can leave the byte range, hence the clamps below: at x = 2047, y = 2047 it is 254
      // + 127 + noise, stored as 255, and at x = 0, y = 0 a noise of -4 is stored as 0.
      const int r = (x * 255 / kSide + (y >> 4)) + noise;
      const int g = ((x + y) * 255 / (2 * kSide)) + noise;
      const int b = 255 - (y * 255 / kSide) + ((x >> 5) & 15) + noise;
      p[0] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
      p[1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
      p[2] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
    }
  }
  return rgb;
}

// Write callback of libpng: the io pointer is the Bytes that encodePng registered, and each piece
// goes at its end, so the file builds up in order.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes encodePng(const Bytes& rgb) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a failure by jumping back here, so this must be
  // set before the calls that can fail.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "image_bench: libpng could not encode the picture\n");
    std::abort();
  }
  png_set_write_fn(png, &out, appendPng, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kSide; ++y) png_write_row(png, rgb.data() + size_t(y) * kSide * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes encodeJpeg(const Bytes& rgb) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from a null block makes libjpeg allocate the output itself; it is the caller's to
  // free.
  unsigned char* block = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &block, &size);
  info.image_width = kSide;
  info.image_height = kSide;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality then
  // overrides part of them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, FALSE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast only satisfies libjpeg's non-const row type; the compressor reads the row.
    // next_scanline moves on with each row written, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(info.next_scanline) * kSide * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // block and size are final only after jpeg_finish_compress, so the copy is made here, before the
  // block is freed.
  Bytes out(block, block + size);
  std::free(block);
  return out;
}

struct Files {
  Files() {
    const Bytes rgb = picture();
    png = encodePng(rgb);
    jpeg = encodeJpeg(rgb);
  }
  Bytes png;
  Bytes jpeg;
};

// The local static encodes once, on the first call; later calls return the same files.
const Files& files() {
  static Files made;
  return made;
}

// libpng's reader over a block of memory.
struct PngSource {
  const uint8_t* next;
  size_t left;
};

void readPngSource(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in decodePngInto, so the copy below never
  // reads past the block.
  if (length > source->left) png_error(png, "PNG data ends early");
  std::memcpy(data, source->next, length);
  source->next += length;
  source->left -= length;
}

// The baseline's whole decode; false when libpng fails. `rows` point into a
// buffer the caller keeps from one decode to the next.
bool decodePngInto(const Bytes& file, std::vector<png_bytep>& rows, Bytes& pixels) {
  PngSource source{file.data(), file.size()};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, readPngSource);
  png_read_info(png, info);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  // Applies the transforms requested above to the info, so the row size read next is that of the
  // output.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Only a change of size allocates and points the rows again. For this picture that is 6144 bytes
  // a row and 12582912 in all, set up by the first decode and reused afterwards.
  if (pixels.size() != rowBytes * height) {
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + rowBytes * y;
  }
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The baseline's JPEG decode, 16 rows a call; false when libjpeg fails.
struct JpegFailure {
  // Must stay the first member: jpegFailed gets a pointer to it and casts that to the whole
  // JpegFailure.
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg expects error_exit not to return; the jump replaces its default, which ends the process.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

bool decodeJpegInto(const Bytes& file, Bytes& pixels) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFailed;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Reading the header sets default decode parameters, so these choices come after it, and before
  // the start that fixes them and the output size.
  info.dct_method = JDCT_IFAST;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t rowBytes = size_t(info.output_width) * 3;
  pixels.resize(rowBytes * info.output_height);
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    JDIMENSION count = info.output_height - first;
    // The last call takes only what is left; 2048 rows divide evenly into 128 groups of 16.
    if (count > 16) count = 16;
    for (JDIMENSION k = 0; k < count; ++k) rows[k] = pixels.data() + rowBytes * (first + k);
    // A call may give fewer rows than asked, so each pass starts again from output_scanline. After
    // a break with rows missing, jpeg_finish_decompress raises an error and the result is false.
    if (jpeg_read_scanlines(&info, rows, count) == 0) break;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

void BM_LoadPng(benchmark::State& state) {
  const Bytes& file = files().png;
  // Kept outside the loop, so every iteration loads into the same object.
  ImageBuffer image;
  for (auto _ : state) {
    if (!image.loadFromMemory(file.data(), int32_t(file.size()), false)) {
      state.SkipWithError("the engine could not load the PNG");
      break;
    }
    benchmark::DoNotOptimize(image.pixels());
    benchmark::ClobberMemory();
  }
  // Counts decoded pixels, 12582912 bytes an iteration, not the compressed size, which file_KiB
  // shows.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
  state.counters["file_KiB"] = double(file.size()) / 1024.0;
}
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);

void BM_LoadPng_Baseline_libpng(benchmark::State& state) {
  const Bytes& file = files().png;
  std::vector<png_bytep> rows;
  Bytes pixels;
  for (auto _ : state) {
    if (!decodePngInto(file, rows, pixels)) {
      state.SkipWithError("libpng could not decode the PNG");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_LoadPng_Baseline_libpng)->Unit(benchmark::kMillisecond);

void BM_LoadJpeg(benchmark::State& state) {
  const Bytes& file = files().jpeg;
  ImageBuffer image;
  for (auto _ : state) {
    if (!image.loadFromMemory(file.data(), int32_t(file.size()), false)) {
      state.SkipWithError("the engine could not load the JPEG");
      break;
    }
    benchmark::DoNotOptimize(image.pixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
  state.counters["file_KiB"] = double(file.size()) / 1024.0;
}
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);

void BM_LoadJpeg_Baseline_libjpeg(benchmark::State& state) {
  const Bytes& file = files().jpeg;
  // Lives across iterations, so after the first decode the resize finds the size already right.
  Bytes pixels;
  for (auto _ : state) {
    if (!decodeJpegInto(file, pixels)) {
      state.SkipWithError("libjpeg could not decode the JPEG");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_LoadJpeg_Baseline_libjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
