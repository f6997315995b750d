// Lip-sync tracks: the ".lip" record, the ".trk" text and its import.
#include "animation/lip_sync_track.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/text_lines.h"
#include "core/value_limits.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"

// Holds a track as evenly spaced keys of viseme weights and converts it between the binary record,
// memory and the tab-separated text. read and write use the same field order, and readHeader wraps
// read for the resource holder. parseLipSyncText builds the same track from text, and
// importLipSyncTrack chains opening, parsing and writing to memory. Weights from either source
// pass through visemeWeight. The order of the names here is the order of the weights in a key, so
// changing it would change the meaning of stored tracks.
const char* const kVisemeNames[kVisemeCount] = {"A", "Z", "U", "TH", "E", "MBP", "VF", "SH"};

float visemeWeight(float stored) { return boundedValue(stored, kVisemeWeightLimit); }

void VisemeKey::clear() {
  for (float& w : weights) w = 0.0f;
}

void VisemeKey::lerp(float t, const VisemeKey& a, const VisemeKey& b) {
  for (int32_t i = 0; i < kVisemeCount; ++i) {
    weights[i] = (1.0f - t) * a.weights[i] + t * b.weights[i];
  }
}

// The track is emptied first and the new values stay in locals until the whole record has been
// read, so a failure at any point leaves an empty track and not a half-filled one.
int32_t ZelkMorphAnimationDataInstance::read(DataStream& stream) {
  keys.clear();
  inverseDuration = 0.0;
  keyStep = 0.0;
  FieldReader r(stream);
  double inverse = 0.0;
  double step = 0.0;
  int32_t count = 0;
  r.f64(inverse).f64(step).i32(count);
  if (!r) return r.result();
  // Sampling divides the track by these: a track without a sound duration or
  // key spacing would stretch or fold its keys without end.
  if (!(std::isfinite(inverse) && inverse > 0.0)) {
    logError("Morph data: invalid inverse duration [%f]", inverse);
    return -1;
  }
  // Written as a positive range inside a negation, so that a step that is not a number fails too.
  if (!(step > 0.0 && step <= 1.0)) {
    logError("Morph data: invalid key step [%f]", step);
    return -1;
  }
  // Checked before the vector is sized, so that a damaged count cannot ask for a huge allocation.
  // The product is taken in 64 bits, as a large count times 32 bytes would overflow int32.
  if (count < 0 || int64_t(count) * kKeyBytes > int64_t(r.remaining())) {
    logError("Morph data: invalid key count [%i]", count);
    return -1;
  }
  std::vector<VisemeKey> read(static_cast<size_t>(count));
  for (VisemeKey& key : read) {
    for (float& w : key.weights) {
      r.f32(w);
      w = visemeWeight(w);
    }
  }
  if (!r) return r.result();
  inverseDuration = inverse;
  keyStep = step;
  keys = std::move(read);
  return r.result();
}

int32_t ZelkMorphAnimationDataInstance::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.f64(inverseDuration).f64(keyStep).i32(int32_t(keys.size()));
  for (const VisemeKey& key : keys) {
    for (float weight : key.weights) w.f32(weight);
  }
  return w.result();
}

double ZelkMorphAnimationDataInstance::duration() const {
  return std::isfinite(inverseDuration) && inverseDuration > 0.0 ? 1.0 / inverseDuration : 0.0;
}

// The holder's old track is deleted first and the new one is stored only after a successful read,
// so on failure the holder is left with null and not with stale keys. From then on the holder owns
// the track.
int32_t ZelkMorphAnimationDataInstance::readHeader(
    const char* name, DataStream& stream, ResourceHolder<ZelkMorphAnimationDataInstance>& holder) {
  delete holder.resource;
  holder.resource = nullptr;
  auto* track = new ZelkMorphAnimationDataInstance();
  const int32_t result = track->read(stream);
  if (result < 0) {
    delete track;
    logResourceError("Failed read morph [%s] data", name ? name : "");
    return result;
  }
  holder.resource = track;
  return result;
}

namespace {

enum class TrackSection { kNone, kCommon, kChannels, kData };

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(const std::string& text, const char* key) {
  return text.compare(0, std::strlen(key), key) == 0;
}

// The decimal integer after the key, blanks before it skipped; 0 when there
// is none. Kept within int32 so that a long run of digits cannot overflow.
int32_t integerAfter(const std::string& line, const char* key) {
  // The caller has already matched the key with startsWith, so the scan can begin right behind it.
  // "samplespersecnumerator 44100" gives 44100, and a value of "256.5" gives 256 because the
  // digits end at the point.
  size_t at = std::strlen(key);
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
  int64_t value = 0;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
    value = value * 10 + (line[at++] - '0');
    // The limit is applied after each digit, so value never exceeds ten times INT32_MAX plus 9 and
    // stays well within int64.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return int32_t(negative ? -value : value);
}

// Expects a name already in lower case; -1 means that no viseme has it.
int32_t visemeOf(const std::string& name) {
  for (int32_t v = 0; v < kVisemeCount; ++v) {
    if (name == lowered(kVisemeNames[v])) return v;
  }
  return -1;
}

// The key of one data line: field c (tab-separated) to the viseme bound to
// column c.
VisemeKey readKey(const std::string& line, const std::vector<int32_t>& columns) {
  // Weights without a column stay 0. With columns {0, -1, 5} the line "0.5", tab, "0.3", tab, "1"
  // sets A to 0.5 and MBP to 1 and skips the middle field.
  VisemeKey key;
  size_t begin = 0;
  // The bound includes line.size() so that an empty last field is visited too; begin then becomes
  // size + 1 and ends the loop.
  for (size_t column = 0; begin <= line.size(); ++column) {
    size_t end = line.find('\t', begin);
    if (end == std::string::npos) end = line.size();
    if (column < columns.size() && columns[column] >= 0) {
      const std::string field = line.substr(begin, end - begin);
      const float value = std::strtof(field.c_str(), nullptr);
      key.weights[columns[column]] = visemeWeight(value);
    }
    begin = end + 1;
  }
  return key;
}

}  // namespace

bool parseLipSyncText(const TextLines& lines, ZelkMorphAnimationDataInstance& track) {
  track.keys.clear();
  int32_t numerator = ZelkMorphAnimationDataInstance::kDefaultRateNumerator;
  int32_t denominator = ZelkMorphAnimationDataInstance::kDefaultRateDenominator;
  std::vector<int32_t> columns;  // the viseme of each column, -1 for none
  bool bound[kVisemeCount] = {};
  TrackSection section = TrackSection::kNone;
  for (int32_t i = 0; i < lines.count(); ++i) {
    const std::string& text = lines.line(i);
    // A line of blanks only is as empty as a dropped one.
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    // Headings, keys and channel names are compared in lower case, so their case in the text does
    // not matter. A heading must fill the whole line to count as one.
    const std::string line = lowered(text);
    if (line == "[common]") {
      section = TrackSection::kCommon;
      continue;
    }
    if (line == "[channels]") {
      section = TrackSection::kChannels;
      continue;
    }
    if (line == "[data]") {
      section = TrackSection::kData;
      continue;
    }
    switch (section) {
      case TrackSection::kNone:
        return logError("Unexpected line [%i] value [%s] Expected paragraph", i, text.c_str());
      case TrackSection::kCommon:
        if (startsWith(line, "samplespersecnumerator")) {
          const int32_t value = integerAfter(line, "samplespersecnumerator");
          // A rate that is missing, zero or negative keeps the default, which also rules out a
          // division by 0 below.
          if (value > 0) numerator = value;
        } else if (startsWith(line, "samplespersecdenominator")) {
          const int32_t value = integerAfter(line, "samplespersecdenominator");
          if (value > 0) denominator = value;
        }
        break;
      case TrackSection::kChannels: {
        const int32_t viseme = visemeOf(line);
        if (viseme >= 0) {
          if (bound[viseme]) {
            return logError("Channel [%s] defined twice at line %i", line.c_str(), i);
          }
          bound[viseme] = true;
        }
        // An unknown channel is pushed as -1 and not dropped, because it still takes up a column
        // in the data lines; without it the later columns would shift to the wrong visemes.
        columns.push_back(viseme);
        break;
      }
      case TrackSection::kData:
        // Uses the columns known so far, so "[channels]" has to come before "[data]"; a value with
        // no column is ignored.
        track.keys.push_back(readKey(line, columns));
        break;
    }
  }
  // A track without keys has no duration to play over.
  if (track.keys.empty()) return logError("Morph data has no keys");
  const double n = double(track.keys.size());
  // Keys per second divided by the key count gives 1 / duration. At the default rate of about
  // 86.13 keys per second, 861 keys last about 10 seconds.
  track.inverseDuration = (double(numerator) / double(denominator)) / n;
  track.keyStep = 1.0 / n;
  return true;
}

bool importLipSyncTrack(const char* sourcePath, const char* outputPath, const char* name) {
  const char* source = sourcePath ? sourcePath : "";
  const char* output = outputPath ? outputPath : "";
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(source);
  if (!file) return logError("Morph: Can't open file [%s]", source);
  TextLines lines;
  ZelkMorphAnimationDataInstance track;
  if (!lines.read(*file, false) || !parseLipSyncText(lines, track)) {
    return logError("Fail to import morph data from file [%s]", source);
  }
  MemoryStream memory;
  // The record is built in memory first, so a failing write ends the import before the file
  // database is involved.
  if (track.write(memory) < 0) {
    return logError("Can't save Morph %s data to RAM file", name ? name : "");
  }
  // The output is not opened before the save: opening it for writing would
  // empty a file the refused save then leaves empty.
  if (g_fileDatabase) {
    g_fileDatabase->refuseStreamSave(memory, nullptr, 0);
  } else {
    logError("Stream save not possible in release exe");
  }
  return logError("Fail to save imported morph data to file [%s]", output);
}
