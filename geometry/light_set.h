// A light set (`LightSet`): the named lighting parameters of the exterior
// and the interior material and of the soft shadow, as one 304-byte record
// that is the same in memory and in its compiled ".ls" file; and the parser
// of its source text.
#pragma once

#include <cstdint>
#include <string>

class DataStream;

struct LightSetColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// The six colour terms of one material, in record order.
struct LightSetTerms {
  LightSetColour global;
  LightSetColour main;
  LightSetColour ambient;
  LightSetColour diffuse;
  LightSetColour specular;
  LightSetColour env;
};

// The most any value of a light set may be either way once read: a stored
// value that is not a number counts as 0, a larger one as the limit.
constexpr float kLightSetValueLimit = 1e6f;

class LightSet {
 public:
  static constexpr int32_t kRecordSize = 304;
  static constexpr int32_t kNameSize = 128;
  static constexpr uint32_t kLoadedFromFile = 0x2;

  // The new-record values under `name` (null: empty), cut to 127 characters.
  explicit LightSet(const char* name = nullptr);

  void setName(const char* name);

  // The 304-byte record field by field (each value read through the
  // limit); the bytes moved or a negative result.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  // Reads the source text's keys into this record (the text is lower-cased
  // first); keys that are missing keep their values.
  void parseSource(const std::string& text);

  char name[kNameSize];
  uint32_t flags = 0;
  LightSetTerms exterior;
  LightSetTerms interior;
  float shadowPower = 1.0f;
  float shadowDensity = 16.0f;
  float shadowLength = 2.0f;
  float shadowSoft = 0.0f;
  LightSetColour shadowColor;
};

// The number that begins at `position` of a source text: digits, '.' and ','
// are collected, other characters skipped, and a blank, carriage return or
// line feed ends it once something was collected. `position` moves to the
// character that ended it. Two ',' or two '.' give -12345, nothing gives 0.
float readLightSetNumber(const std::string& text, size_t& position);
