// The set-up of a scene's rain map (the ".rain" header file): drop and ripple
// looks, density, the user bounds the generation keeps to and the grid's
// samples per unit. Stored as a 372-byte record after the map's name.
#pragma once

#include <cstdint>
#include <string>

#include "core/vector3.h"

class DataStream;

// The most a drop's or ripple's value of a set-up may be either way.
constexpr float kRainSetupLimit = 10000.0f;

struct RainSetup {
  static constexpr int32_t kBytes = 372;
  static constexpr size_t kTextureNameMax = 127;  // char[128] in the file

  float density = 1.0f;
  float dropRandomLow = 0.2f;
  float dropRandomHigh = 0.5f;
  int32_t dropValueBase = 16;
  int32_t dropFrames = 3;
  int32_t dropFramesAcross = 4;
  int32_t samplesPerUnit = 0;  // a new set-up holds 0; the file supplies it
  float dropConstantX = 0.15f;
  float dropConstantY = 0.1f;
  float reserved = 0.0f;
  int32_t dropValueScale = 50;
  float dropColor[4] = {0.6f, 0.6f, 0.6f, 0.3f};
  float rippleConstantX = 0.2f;
  float rippleConstantY = 8.0f;
  float rippleConstantZ = 15.0f;
  int32_t rippleRate = 4;
  float rippleColor[4] = {0.05f, 0.05f, 0.05f, 2.0f};
  Vector3 userMin{-100.0f, -100.0f, -100.0f};
  Vector3 userMax{100.0f, 100.0f, 100.0f};
  std::string dropTexture = "p_liquid_splat";
  std::string rippleTexture = "p_spark_tail";

  // The 372-byte record: the bytes moved, or a negative error. A texture
  // name is read up to its first zero byte (at most 127 characters) and
  // written cut to 127 characters and zero-padded. The drops' and ripples'
  // values come out of a read finite and within kRainSetupLimit either
  // way (one that is not a number takes the new set-up's value, a larger
  // one the limit), so that no drop is made or drawn out of reach of the
  // device; the bounds and the samples per unit are checked by their users.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};

// The header file: u16 name length, the name, the set-up. A name longer
// than 127 bytes is cut and its remaining bytes skipped.
struct RainHeader {
  static constexpr size_t kNameMax = 127;
  std::string name;
  RainSetup setup;

  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};
