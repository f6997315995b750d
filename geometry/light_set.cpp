// The light-set record and its source-text parser.
#include "geometry/light_set.h"

#include <cstdlib>
#include <cstring>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/value_limits.h"

namespace {

// Holds a light set's colour terms and shadow values, filled from new-record defaults, a binary
// stream or source text. Reading and writing go through the same fields in the same order, so a
// change to one needs the same change in the other. The text parser searches a lower-cased copy
// for section and key words; a key it does not find leaves its field as it was.
LightSetColour colour(float r, float g, float b) { return LightSetColour{r, g, b}; }

void setNewRecordTerms(LightSetTerms& t) {
  t.global = colour(0, 0, 0);
  t.main = colour(1, 0, 0);
  t.ambient = colour(0, 0, 0);
  t.diffuse = colour(1, 0, 0);
  t.specular = colour(1, 0, 0);
  t.env = colour(1, 1, 1);
}

void readColour(FieldReader& r, LightSetColour& c) {
  r.f32(c.r).f32(c.g).f32(c.b);
  for (float* channel : {&c.r, &c.g, &c.b}) *channel = boundedValue(*channel, kLightSetValueLimit);
}
void writeColour(FieldWriter& w, const LightSetColour& c) { w.f32(c.r).f32(c.g).f32(c.b); }

void readTerms(FieldReader& r, LightSetTerms& t) {
  // This list is the stored order and must match writeTerms, or colours would come back in each
  // other's places. The text parser's order is independent of it.
  for (LightSetColour* c : {&t.global, &t.main, &t.ambient, &t.diffuse, &t.specular, &t.env}) {
    readColour(r, *c);
  }
}

void writeTerms(FieldWriter& w, const LightSetTerms& t) {
  for (const LightSetColour* c :
       {&t.global, &t.main, &t.ambient, &t.diffuse, &t.specular, &t.env}) {
    writeColour(w, *c);
  }
}

bool endsNumber(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The position right after the first `key` that follows the first `section`
// word, or npos when either is missing.
size_t findKey(const std::string& text, const char* section, const char* key) {
  size_t at = text.find(section);
  if (at == std::string::npos) return at;
  // Starting from the section word lets one key, such as "ambient", serve both exterior and
  // interior.
  at = text.find(key, at);
  if (at == std::string::npos) return at;
  return at + std::strlen(key);
}

void readValue(const std::string& text, const char* section, const char* key, float& out) {
  size_t at = findKey(text, section, key);
  if (at != std::string::npos) out = readLightSetNumber(text, at);
}

void readColourKey(const std::string& text, const char* section, const char* key,
                   LightSetColour& out) {
  size_t at = findKey(text, section, key);
  if (at == std::string::npos) return;
  // The three calls share `at`, so their order picks the channels. After the key, " = 255 128 0"
  // gives 1.0, about 0.502 and 0.
  out.r = readLightSetNumber(text, at) / 255.0f;
  out.g = readLightSetNumber(text, at) / 255.0f;
  out.b = readLightSetNumber(text, at) / 255.0f;
}

// The six terms in the order the compiler reads them.
void readTermKeys(const std::string& text, const char* section, LightSetTerms& t) {
  readColourKey(text, section, "ambient", t.ambient);
  readColourKey(text, section, "diffuse", t.diffuse);
  readColourKey(text, section, "specular", t.specular);
  readColourKey(text, section, "env", t.env);
  readColourKey(text, section, "global", t.global);
  readColourKey(text, section, "main", t.main);
}

}  // namespace

LightSet::LightSet(const char* n) {
  setName(n);
  setNewRecordTerms(exterior);
  setNewRecordTerms(interior);
}

void LightSet::setName(const char* n) {
  // Clearing the whole field ends the name even when it is cut, and leaves no old bytes for
  // `write`, which stores all kNameSize of them.
  std::memset(name, 0, sizeof name);
  if (n) std::strncpy(name, n, kNameSize - 1);
}

int32_t LightSet::read(DataStream& stream) {
  FieldReader r(stream);
  char stored[kNameSize];
  // The name goes to a local first and is copied only after the whole read succeeds, so a failed
  // read keeps the old name.
  r.bytes(stored, kNameSize).u32(flags);
  readTerms(r, exterior);
  readTerms(r, interior);
  r.f32(shadowPower).f32(shadowDensity).f32(shadowLength).f32(shadowSoft);
  for (float* value : {&shadowPower, &shadowDensity, &shadowLength, &shadowSoft}) {
    *value = boundedValue(*value, kLightSetValueLimit);
  }
  readColour(r, shadowColor);
  if (r) {
    // The stored field may lack its terminator; the name stays a C text.
    stored[kNameSize - 1] = '\0';
    std::memcpy(name, stored, sizeof name);
  }
  return r.result();
}

int32_t LightSet::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.bytes(name, kNameSize).u32(flags);
  writeTerms(w, exterior);
  writeTerms(w, interior);
  w.f32(shadowPower).f32(shadowDensity).f32(shadowLength).f32(shadowSoft);
  writeColour(w, shadowColor);
  return w.result();
}

void LightSet::parseSource(const std::string& source) {
  std::string text = source;
  // The section and key words are searched in lower case, so the copy is lowered before any
  // search.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  readTermKeys(text, "exterior", exterior);
  readTermKeys(text, "interior", interior);
  readValue(text, "shadow", "power", shadowPower);
  readValue(text, "shadow", "density", shadowDensity);
  readValue(text, "shadow", "length", shadowLength);
  readColourKey(text, "shadow", "color", shadowColor);
  readValue(text, "shadow", "soft", shadowSoft);
}

// Gathers one number and leaves `position` on the separator that ended it, so the next call goes
// on to the following number.
float readLightSetNumber(const std::string& text, size_t& position) {
  std::string collected;
  while (position < text.size()) {
    const char c = text[position];
    // Separators end a number only once something is gathered; before that they are passed over.
    if (endsNumber(c) && !collected.empty()) break;
    if ((c >= '0' && c <= '9') || c == '.' || c == ',') collected += c;
    ++position;
  }
  int commas = 0;
  int dots = 0;
  // Commas count as decimal points, so "1,5" gives 1.5. The two kinds are counted apart: "1,2,3"
  // is refused, while "1,234.5" passes and strtod stops at the second point, giving 1.234.
  for (char& c : collected) {
    if (c == ',') {
      ++commas;
      c = '.';
    } else if (c == '.') {
      ++dots;
    }
  }
  // Minus signs are not gathered, so no number in the text can produce this value. In a colour
  // channel it becomes about -48.4 after the division by 255.
  if (commas > 1 || dots > 1) return -12345.0f;
  // Reached when the text ends before a digit: a colour given as a lone "255" at the very end gets
  // 0 for green and blue.
  if (collected.empty()) return 0.0f;
  return float(std::strtod(collected.c_str(), nullptr));
}
