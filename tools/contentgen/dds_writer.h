// DDS files as the texture loader reads them: the "DDS " magic, the 124-byte
// header with its 32-byte pixel format (all u32, little-endian), then the
// pixel data - for a cube map face by face (+X, -X, +Y, -Y, +Z, -Z), each
// face's levels from the largest down. DXT1 levels are rows of 4x4 blocks;
// A8R8G8B8 levels are rows of B, G, R, A bytes without padding.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/contentgen/rgba_image.h"

class DataStream;

// Header flags.
constexpr uint32_t kDdsFlagCaps = 0x1;
constexpr uint32_t kDdsFlagHeight = 0x2;
constexpr uint32_t kDdsFlagWidth = 0x4;
constexpr uint32_t kDdsFlagPitch = 0x8;
constexpr uint32_t kDdsFlagPixelFormat = 0x1000;
constexpr uint32_t kDdsFlagMipCount = 0x20000;
constexpr uint32_t kDdsFlagLinearSize = 0x80000;
// Pixel-format flags.
constexpr uint32_t kDdsPixelAlpha = 0x1;
constexpr uint32_t kDdsPixelFourCc = 0x4;
constexpr uint32_t kDdsPixelRgb = 0x40;
// Capability bits.
constexpr uint32_t kDdsCapsComplex = 0x8;
constexpr uint32_t kDdsCapsTexture = 0x1000;
constexpr uint32_t kDdsCapsMipmap = 0x400000;
constexpr uint32_t kDdsCaps2Cube = 0x200;
constexpr uint32_t kDdsCaps2AllFaces = 0xFC00;  // the six face bits

constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsPixelFormatSize = 32;
constexpr uint32_t kDdsFileHeaderBytes = 4 + kDdsHeaderSize;

enum class DdsFormat { Dxt1, A8R8G8B8 };

struct DdsLayout {
  DdsFormat format = DdsFormat::Dxt1;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 1;  // 1 without mips
  bool cube = false;    // six square faces
};

// The levels of a full chain: halving down to 1x1.
uint32_t fullMipCount(uint32_t width, uint32_t height);
// The bytes of one level of one face.
uint32_t ddsLevelBytes(DdsFormat format, uint32_t width, uint32_t height);
// The bytes of the whole file.
uint64_t ddsFileBytes(const DdsLayout& layout);

// Writes the magic and the header. Negative when the layout is not one the
// writer makes (a zero side, more levels than the full chain, a cube whose
// sides differ) or the stream fails; else the bytes written.
int32_t writeDdsHeader(DataStream& stream, const DdsLayout& layout);
// Writes a whole file: `faces` holds one top-level picture (six for a cube)
// of the layout's size; smaller levels are made by halving. Negative on a
// bad layout, pictures that do not fit it, or a stream failure.
int32_t writeDdsFile(DataStream& stream, const DdsLayout& layout,
                     const std::vector<RgbaImage>& faces);
