// Frame and sound capture into a folder (see capture.h). PNG files are
// written with zlib directly: 8-bit RGB rows, each with filter byte 0.
#include "platform/capture/capture.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

#include "platform/process.h"

namespace platform {
namespace capture {

namespace {

constexpr uint32_t kDefaultEvery = 30;

struct State {
  bool configured = false;
  std::string folder;
  uint32_t every = kDefaultEvery;
  uint64_t frames = 0;
  std::FILE* wav = nullptr;
  uint32_t wavRate = 0;
  uint64_t wavBytes = 0;
  bool wavFailed = false;
  std::vector<std::string> written;
};

std::mutex g_lock;
// Whether a folder is set (-1 before the environment is read), so that a
// device's Present and the mixer ask without taking the lock.
std::atomic<int> g_enabled{-1};

State& state() {
  static State s;
  return s;
}

void closeWav(State& s) {
  if (s.wav) std::fclose(s.wav);
  s.wav = nullptr;
  s.wavRate = 0;
  s.wavBytes = 0;
  s.wavFailed = false;
}

void setUp(State& s, const std::string& folder, uint32_t every) {
  closeWav(s);
  s.configured = true;
  s.folder = folder;
  s.every = every ? every : kDefaultEvery;
  s.frames = 0;
  s.written.clear();
  if (!s.folder.empty()) ::mkdir(s.folder.c_str(), 0777);
  g_enabled = s.folder.empty() ? 0 : 1;
}

State& configured() {
  State& s = state();
  if (!s.configured) {
    const std::string every = getEnvironment("ENGINE_CAPTURE_EVERY");
    const long n = every.empty() ? 0 : std::strtol(every.c_str(), nullptr, 10);
    setUp(s, getEnvironment("ENGINE_CAPTURE"), n > 0 && n < 1000000 ? uint32_t(n) : 0);
  }
  return s;
}

void put32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32be(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

void put16le(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

void put32le(uint8_t* at, uint32_t v) {
  put16le(at, v & 0xFFFF);
  put16le(at + 2, v >> 16);
}

// The 44-byte header of a 16-bit stereo PCM file holding `bytes` of samples.
void wavHeader(uint8_t* h, uint32_t rate, uint32_t bytes) {
  std::copy_n("RIFF", 4, h);
  put32le(h + 4, 36 + bytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32le(h + 16, 16);
  put16le(h + 20, 1);  // PCM
  put16le(h + 22, 2);
  put32le(h + 24, rate);
  put32le(h + 28, rate * 4);
  put16le(h + 32, 4);
  put16le(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put32le(h + 40, bytes);
}

}  // namespace

std::string folder() {
  std::lock_guard<std::mutex> g(g_lock);
  return configured().folder;
}

bool enabled() {
  const int known = g_enabled;
  if (known >= 0) return known == 1;
  std::lock_guard<std::mutex> g(g_lock);
  return !configured().folder.empty();
}

std::vector<uint8_t> encodePng(const uint8_t* pixels, uint32_t width, uint32_t height,
                               uint32_t pitch) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(width * 3 + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = pixels + size_t(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      // X8R8G8B8 in memory: blue, green, red, unused.
      raw.push_back(row[x * 4 + 2]);
      raw.push_back(row[x * 4 + 1]);
      raw.push_back(row[x * 4]);
    }
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  put32be(header, width);
  put32be(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  pngChunk(png, "IHDR", header);
  pngChunk(png, "IDAT", packed);
  pngChunk(png, "IEND", {});
  return png;
}

int64_t countFrame() {
  std::lock_guard<std::mutex> g(g_lock);
  State& s = configured();
  const uint64_t index = s.frames++;
  if (s.folder.empty() || index % s.every != 0) return -1;
  return int64_t(index);
}

void writeFrame(uint64_t index, const uint8_t* pixels, uint32_t width, uint32_t height,
                uint32_t pitch) {
  if (!pixels || !width || !height) return;
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_lock);
    State& s = configured();
    if (s.folder.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(index));
    path = s.folder + name;
  }
  const std::vector<uint8_t> png = encodePng(pixels, width, height, pitch);
  std::FILE* f = png.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!f) return;
  const bool whole = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  if (std::fclose(f) == 0 && whole) {
    std::lock_guard<std::mutex> g(g_lock);
    state().written.push_back(path);
  }
}

void framePresented(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch) {
  const int64_t index = countFrame();
  if (index >= 0) writeFrame(uint64_t(index), pixels, width, height, pitch);
}

void soundPlayed(const int16_t* samples, size_t frames, uint32_t rate) {
  std::lock_guard<std::mutex> g(g_lock);
  State& s = configured();
  if (s.folder.empty() || s.wavFailed || !samples || !frames || !rate) return;
  if (!s.wav) {
    const std::string path = s.folder + "/sound.wav";
    s.wav = std::fopen(path.c_str(), "wb");
    uint8_t header[44];
    wavHeader(header, rate, 0);
    if (!s.wav || std::fwrite(header, 1, sizeof header, s.wav) != sizeof header) {
      if (s.wav) std::fclose(s.wav);
      s.wav = nullptr;
      s.wavFailed = true;
      return;
    }
    s.wavRate = rate;
    s.written.push_back(path);
  }
  // One file holds one rate: a device that changes its rate goes on at the first one.
  const uint64_t bytes = uint64_t(frames) * 4;
  if (s.wavBytes + bytes > 0xFFFFFFFFull - 36) return;  // a RIFF file's limit
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  for (size_t i = 0; i < frames * 2; ++i) put16le(data.data() + i * 2, uint16_t(samples[i]));
  std::fseek(s.wav, 0, SEEK_END);
  if (std::fwrite(data.data(), 1, data.size(), s.wav) != data.size()) {
    s.wavFailed = true;
    return;
  }
  s.wavBytes += bytes;
  uint8_t header[44];
  wavHeader(header, s.wavRate, uint32_t(s.wavBytes));
  std::fseek(s.wav, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, s.wav);
  std::fflush(s.wav);
}

std::vector<std::string> writtenFiles() {
  std::lock_guard<std::mutex> g(g_lock);
  return state().written;
}

namespace test {

void configure(const std::string& folder, uint32_t every) {
  std::lock_guard<std::mutex> g(g_lock);
  setUp(state(), folder, every);
}

}  // namespace test

}  // namespace capture
}  // namespace platform
