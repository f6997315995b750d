// The capture of presented frames and played sound into a folder: the PNG
// files hold the frame's pixels, every Nth frame is kept, and the WAV file
// holds what the sound device mixed, with a header that always fits its data.
#include "platform/capture/capture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/platform/dsound/dsound_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t le16(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}

// Decodes a PNG file's bytes into RGB pixels with libpng.
std::vector<uint8_t> decodeRgb(const std::vector<uint8_t>& png, uint32_t* w, uint32_t* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *w = image.width;
  *h = image.height;
  return out;
}

struct CaptureGuard {
  ~CaptureGuard() { capture::test::configure("", 0); }
};

TEST(Capture, APngHoldsTheFramesPixelsInRgbOrder) {
  // Two rows of two X8R8G8B8 pixels (blue, green, red, unused in memory),
  // rows 12 bytes apart.
  const uint8_t pixels[24] = {0x00, 0x00, 0xFF, 0x11, 0x00, 0xFF, 0x00, 0x22, 0, 0, 0, 0,
                              0xFF, 0x00, 0x00, 0x33, 0x10, 0x20, 0x30, 0x44, 0, 0, 0, 0};
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> rgb = decodeRgb(capture::encodePng(pixels, 2, 2, 12), &w, &h);
  ASSERT_EQ(12u, rgb.size());
  EXPECT_EQ(2u, w);
  EXPECT_EQ(2u, h);
  const std::vector<uint8_t> expected = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x30, 0x20, 0x10};
  EXPECT_EQ(expected, rgb);
}

TEST(Capture, EveryNthFrameIsWrittenFromTheFirst) {
  CaptureGuard restore;
  TempDir dir;
  capture::test::configure(dir.host(), 3);
  const uint32_t pixel = 0x00808080;
  for (int i = 0; i < 7; ++i) {
    capture::framePresented(reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4);
  }
  const std::vector<std::string> expected = {dir.host() + "/frame_000000.png",
                                             dir.host() + "/frame_000003.png",
                                             dir.host() + "/frame_000006.png"};
  EXPECT_EQ(expected, capture::writtenFiles());
  const std::string file = readHostFile(expected[1]);
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(0, std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8));
}

TEST(Capture, AFrameCountedFirstIsWrittenUnderItsNumberOnlyWhenKept) {
  CaptureGuard restore;
  TempDir dir;
  capture::test::configure(dir.host(), 3);
  const int64_t expected[] = {0, -1, -1, 3, -1};
  for (int64_t want : expected) EXPECT_EQ(want, capture::countFrame());
  const uint32_t pixel = 0x00808080;
  capture::writeFrame(3, nullptr, 1, 1, 4);  // no pixels: nothing to write
  EXPECT_TRUE(capture::writtenFiles().empty());
  capture::writeFrame(3, reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4);
  const std::vector<std::string> written = {dir.host() + "/frame_000003.png"};
  EXPECT_EQ(written, capture::writtenFiles());
  const std::vector<uint8_t> png =
      capture::encodePng(reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4);
  EXPECT_EQ(std::string(png.begin(), png.end()), readHostFile(written[0]));
  capture::test::configure("", 0);
  EXPECT_EQ(-1, capture::countFrame());
}

TEST(Capture, NothingIsWrittenWhenOff) {
  CaptureGuard restore;
  capture::test::configure("", 0);
  EXPECT_FALSE(capture::enabled());
  const uint32_t pixel = 0;
  capture::framePresented(reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4);
  const int16_t samples[2] = {1, 2};
  capture::soundPlayed(samples, 1, 44100);
  EXPECT_TRUE(capture::writtenFiles().empty());
}

class CaptureSoundTest : public DsoundTestBase {
 protected:
  CaptureSoundTest() : DsoundTestBase("CaptureSoundTestWindow") {}
};

TEST_F(CaptureSoundTest, TheWaveFileHoldsWhatTheDeviceMixed) {
  CaptureGuard restore;
  TempDir dir;
  capture::test::configure(dir.host(), 0);
  // A tenth of a second of a constant stereo buffer at 44.1 kHz.
  const WAVEFORMATEX f = pcm(2, 44100);
  IDirectSoundBuffer* b = createBuffer(f, 4410 * f.nBlockAlign, DSBCAPS_CTRLVOLUME);
  ASSERT_NE(nullptr, b);
  void* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(DS_OK, b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
  std::vector<int16_t> pcmData(4410 * 2);
  for (size_t i = 0; i < pcmData.size(); ++i) pcmData[i] = int16_t(i % 2 ? -1200 : 3000);
  std::memcpy(p, pcmData.data(), n);
  ASSERT_EQ(DS_OK, b->Unlock(p, n, nullptr, 0));
  ASSERT_EQ(DS_OK, b->Play(0, 0, 0));
  // Two mixes of 0.05 s each: the file grows and its header follows.
  for (int i = 0; i < 2; ++i) {
    test::advanceFakeClock(0.05);
    mixSoundOutput();
  }
  const std::string wav = readHostFile(dir.host() + "/sound.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ("RIFF", wav.substr(0, 4));
  EXPECT_EQ("WAVEfmt ", wav.substr(8, 8));
  EXPECT_EQ(1u, le16(wav, 20));      // PCM
  EXPECT_EQ(2u, le16(wav, 22));      // stereo
  EXPECT_EQ(44100u, le32(wav, 24));  // the primary rate
  EXPECT_EQ(16u, le16(wav, 34));
  EXPECT_EQ("data", wav.substr(36, 4));
  const uint32_t bytes = le32(wav, 40);
  EXPECT_EQ(wav.size() - 44, bytes);
  EXPECT_EQ(36 + bytes, le32(wav, 4));
  // A tenth of a second, give or take a frame of rounding.
  EXPECT_NEAR(4410.0 * 4, double(bytes), 8.0);
  // The samples are the buffer's at full volume.
  ASSERT_GE(bytes, 8u);
  EXPECT_EQ(3000, int16_t(le16(wav, 44)));
  EXPECT_EQ(-1200, int16_t(le16(wav, 46)));
  EXPECT_EQ(std::vector<std::string>{dir.host() + "/sound.wav"}, capture::writtenFiles());
}

}  // namespace

namespace {

class CaptureDeviceTest : public D3D9Test {};

// The software device's presented frame is the one captured: a back buffer
// cleared to one colour gives a PNG of that colour at the buffer's size.
TEST_F(CaptureDeviceTest, APresentedFrameIsWrittenWithItsPixels) {
  CaptureGuard restore;
  TempDir dir;
  capture::test::configure(dir.host(), 2);
  IDirect3DDevice9* device = createDevice(windowed(8, 4));
  ASSERT_NE(nullptr, device);
  const uint32_t colours[] = {0x00336699, 0x00FF0000, 0x0000FF00};
  for (uint32_t colour : colours) {
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0));
    ASSERT_EQ(D3D_OK, device->Present(nullptr, nullptr, nullptr, nullptr));
  }
  device->Release();
  // Frames 0 and 2 of every second one.
  const std::vector<std::string> files = capture::writtenFiles();
  ASSERT_EQ(2u, files.size());
  const uint8_t expected[2][3] = {{0x33, 0x66, 0x99}, {0x00, 0xFF, 0x00}};
  for (size_t f = 0; f < 2; ++f) {
    const std::string bytes = readHostFile(files[f]);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb =
        decodeRgb(std::vector<uint8_t>(bytes.begin(), bytes.end()), &w, &h);
    ASSERT_EQ(8u * 4u * 3u, rgb.size()) << files[f];
    EXPECT_EQ(8u, w);
    EXPECT_EQ(4u, h);
    for (size_t i = 0; i < rgb.size(); i += 3) {
      ASSERT_EQ(expected[f][0], rgb[i]) << files[f] << " " << i;
      ASSERT_EQ(expected[f][1], rgb[i + 1]);
      ASSERT_EQ(expected[f][2], rgb[i + 2]);
    }
  }
}

}  // namespace
