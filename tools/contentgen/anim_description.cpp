// The readable animation description: its parser and its printer.
#include "tools/contentgen/anim_description.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <set>
#include <vector>

#include "animation/zelk_anim_data.h"
#include "tools/contentgen/description_lines.h"

namespace {

// The channels in file order: position x y z, rotation x y z w, scale x y z.
constexpr int kChannels = 10;
const char* const kKindNames[3] = {"position", "rotation", "scale"};
// First channel index and number of axes for each kind, both indexed like kKindNames. Rotation w
// is 3 + 3 = 6 and scale y is 7 + 1 = 8.
const int kKindFirst[3] = {0, 3, 7};
const int kKindAxes[3] = {3, 4, 3};
const char* const kAxisNames[4] = {"x", "y", "z", "w"};

// Maps the flat index 0 to 9 onto the track's three arrays: 0 to 2 position, 3 to 6 rotation, 7 to
// 9 scale. The index is not checked.
KeyChannel& channelAt(AnimationTrack& t, int index) {
  if (index < 3) return t.position[index];
  if (index < 7) return t.rotation[index - 3];
  return t.scale[index - 7];
}

// The cast only reuses the mapping above; nothing is written and the result is const again.
const KeyChannel& channelAt(const AnimationTrack& t, int index) {
  return channelAt(const_cast<AnimationTrack&>(t), index);
}

// A track as it is being read. Its keys stay apart from the shared pool because their final places
// are known only after the tracks are sorted, and because the channel lines of a track may come in
// any order.
struct ParsedTrack {
  AnimationTrack track;
  bool rangeGiven = false;
  bool given[kChannels] = {};
  std::vector<float> keys[kChannels];
};

// Keeps its state between lines: line() is called for each statement in turn, then finish() once
// after all were accepted. The frame count, flags, events and attachments go straight into the
// output, while tracks wait in m_tracks until finish(). The output is held by reference and must
// outlive the parser.
class AnimParser {
 public:
  explicit AnimParser(ZelkAnimData& out) : m_out(out) {}

  bool line(const std::vector<std::string>& words, std::string& error) {
    DescriptionLine line(words);
    const std::string& statement = words[0];
    bool ok = false;
    if (statement == "frames") {
      // Until the frame count is known every other statement is refused, since event frames are
      // checked against it.
      ok = frames(line);
    } else if (!m_framesGiven) {
      line.fail("frames must come first");
    } else if (statement == "flags") {
      ok = flags(line);
    } else if (statement == "track") {
      ok = track(line);
    } else if (statement == "position" || statement == "rotation" || statement == "scale") {
      ok = channel(line, statement);
    } else if (statement == "event") {
      ok = event(line);
    } else if (statement == "attachment") {
      ok = attachment(line);
    } else {
      line.fail("unknown statement [" + statement + "]");
    }
    // Handlers leave their reason in the DescriptionLine, so success or failure of every branch,
    // the unknown statement included, is settled in this one place.
    if (line.finish(ok, statement)) return true;
    error = line.error();
    return false;
  }

  // Sorts the tracks and lays out the key pool in their order.
  bool finish(std::ostream& err, const std::string& label) {
    if (!m_framesGiven) {
      err << "contentgen: " << label << ": frames is missing\n";
      return false;
    }
    std::stable_sort(m_tracks.begin(), m_tracks.end(),
                     [](const ParsedTrack& a, const ParsedTrack& b) {
                       return std::strcmp(a.track.boneName, b.track.boneName) < 0;
                     });
    std::vector<float> pool;
    m_out.tracks.resize(int32_t(m_tracks.size()));
    for (size_t i = 0; i < m_tracks.size(); ++i) {
      ParsedTrack& p = m_tracks[i];
      // Filled in here for tracks without a range option: with 30 frames the range becomes 0 to
      // 29.
      if (!p.rangeGiven) {
        p.track.firstFrame = 0;
        p.track.lastFrame = m_out.frameCount - 1;
      }
      for (int c = 0; c < kChannels; ++c) {
        KeyChannel& channel = channelAt(p.track, c);
        if (!p.given[c]) {
          channel = KeyChannel();
          continue;
        }
        // Key indices are inclusive. If the first channel has 3 keys and the next has 1, they get
        // 0 to 2 and 3 to 3. The last index is never below the first, because channel() refuses an
        // empty key list. The start frame set there is kept.
        channel.firstKey = int32_t(pool.size());
        channel.lastKey = int32_t(pool.size() + p.keys[c].size()) - 1;
        pool.insert(pool.end(), p.keys[c].begin(), p.keys[c].end());
      }
      m_out.tracks[int32_t(i)] = p.track;
    }
    m_out.keys.resize(int32_t(pool.size()));
    // The test avoids passing a possibly null pointer to memcpy, which is undefined even for zero
    // bytes.
    if (!pool.empty()) std::memcpy(m_out.keys.data(), pool.data(), pool.size() * sizeof(float));
    return true;
  }

 private:
  bool frames(DescriptionLine& line) {
    if (m_framesGiven) return line.fail("frames is given twice");
    uint32_t n = 0;
    if (!line.whole(n, "frames")) return false;
    // At least one frame keeps frameCount - 1 from going negative in the default range and in the
    // frame check.
    if (n < 1) return line.fail("an animation has 1 frame or more");
    m_out.frameCount = int32_t(n);
    m_framesGiven = true;
    return true;
  }

  bool flags(DescriptionLine& line) {
    if (m_flagsGiven) return line.fail("flags is given twice");
    m_flagsGiven = true;
    std::string word;
    if (!line.word(word, "the flags")) return false;
    if (word == "loop") {
      m_out.flags = int32_t(ZelkAnimData::kLooping);
      return true;
    }
    // The order of the tests protects std::stoi, which throws on text without digits or on a
    // number too large: it only sees one or two decimal digits. "07" is accepted as 7.
    if (word.size() > 2 || word.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(word) > ZelkAnimData::kFlagsMask) {
      return line.fail("[" + word + "] is not loop or 0 to 15 (for flags)");
    }
    m_out.flags = std::stoi(word);
    return true;
  }

  bool track(DescriptionLine& line) {
    ParsedTrack p;
    std::string bone;
    if (!line.name(bone, "the bone name")) return false;
    // The set covers all tracks so far, so the second track for a bone is refused wherever it
    // stands.
    if (!m_bones.insert(bone).second) return line.fail("the bone [" + bone + "] has a track");
    std::memcpy(p.track.boneName, bone.data(), bone.size());
    std::string option;
    while (line.option(option)) {
      uint32_t value = 0;
      if (option == "range") {
        uint32_t last = 0;
        if (!line.whole(value, "range") || !line.whole(last, "range")) return false;
        // Both ends belong to the range, so "range 5 5" covers one frame and is allowed, while
        // "range 5 4" is refused.
        if (last < value) return line.fail("the range ends before it begins");
        p.track.firstFrame = int32_t(value);
        p.track.lastFrame = int32_t(last);
        p.rangeGiven = true;
      } else if (option == "reserved") {
        if (!line.whole(value, "reserved")) return false;
        // The field is stored in 16 bits, so a larger value would be cut off by the cast.
        if (value > 0xFFFF) return line.fail("[reserved] is 0 to 65535");
        p.track.reserved = uint16_t(value);
      } else if (option == "reserved_frame") {
        if (!line.whole(value, "reserved_frame")) return false;
        p.track.reservedFrame = int32_t(value);
      } else {
        return line.unknownOption(option, "track");
      }
    }
    // The option loop ends both at the end of the line and on an error; only this test tells them
    // apart.
    if (line.failed()) return false;
    // Once appended, this track is the one that the following channel lines fill through
    // m_tracks.back().
    m_tracks.push_back(std::move(p));
    return true;
  }

  bool channel(DescriptionLine& line, const std::string& statement) {
    if (m_tracks.empty()) return line.fail(statement + " before any track");
    ParsedTrack& p = m_tracks.back();
    // Anything else means scale, as line() sends only these three statements here.
    const int kind = statement == "position" ? 0 : statement == "rotation" ? 1 : 2;
    std::string axis;
    if (!line.word(axis, "the axis")) return false;
    int index = -1;
    // Only the axes of this kind are tried, so "w" matches for rotation, whereas "position w"
    // leaves the index at -1 and is refused.
    for (int a = 0; a < kKindAxes[kind]; ++a) {
      if (axis == kAxisNames[a]) index = kKindFirst[kind] + a;
    }
    if (index < 0) return line.fail("[" + axis + "] is not an axis of " + statement);
    if (p.given[index]) return line.fail(statement + " " + axis + " is given twice");
    KeyChannel& c = channelAt(p.track, index);
    c.startFrame = 0;
    std::string option;
    if (!line.option(option)) return line.fail("keys is missing");
    // The start option must come before keys, because keys takes the rest of the line as numbers.
    // "start 4 keys 1 2" gives two keys beginning at local frame 4.
    if (option == "start") {
      uint32_t start = 0;
      if (!line.whole(start, "start")) return false;
      c.startFrame = int32_t(start);
      if (!line.option(option)) return line.fail("keys is missing");
    }
    if (option != "keys") return line.unknownOption(option, statement);
    std::vector<float>& keys = p.keys[index];
    while (!line.atEnd()) {
      float value = 0.0f;
      if (!line.number(value, "keys")) return false;
      keys.push_back(value);
    }
    if (keys.empty()) return line.fail("[keys] needs a number");
    // Set only once the keys are in, as finish() resets every channel without this mark to the
    // default.
    p.given[index] = true;
    return true;
  }

  // Reads a frame number that must lie inside the animation: with 30 frames, 29 is accepted and 30
  // refused. Needs the frame count, which line() ensures comes first.
  bool frame(DescriptionLine& line, int32_t& out, const std::string& what) {
    uint32_t value = 0;
    if (!line.whole(value, what)) return false;
    if (value >= uint32_t(m_out.frameCount)) {
      return line.fail("the frame " + std::to_string(value) + " is not in 0.." +
                       std::to_string(m_out.frameCount - 1) + " (for " + what + ")");
    }
    out = int32_t(value);
    return true;
  }

  bool event(DescriptionLine& line) {
    AnimationEvent e;
    std::string name;
    if (!line.name(name, "the event name")) return false;
    std::memcpy(e.name, name.data(), name.size());
    if (!frame(line, e.from, "from") || !frame(line, e.to, "to")) return false;
    // A negative result from append means the list could not grow; fail() then records that and
    // makes the whole expression false.
    return m_out.events.append(e) >= 0 || line.fail("out of memory");
  }

  bool attachment(DescriptionLine& line) {
    AnimationAttachment a;
    // Set before the options are read, so an attachment without "at" or "axes" keeps this
    // transform.
    a.transform = Matrix34(1.0f);
    std::string object, particle, bone;
    if (!line.name(object, "the object name") || !line.name(particle, "the particle name") ||
        !line.name(bone, "the bone name")) {
      return false;
    }
    std::memcpy(a.objectName, object.data(), object.size());
    std::memcpy(a.particleName, particle.data(), particle.size());
    std::memcpy(a.boneName, bone.data(), bone.size());
    std::string option;
    while (line.option(option)) {
      if (option == "at") {
        if (!line.vector(a.transform.t, "at")) return false;
      } else if (option == "axes") {
        // Nine numbers, row by row: the first three fill row 0, the next three row 1, the last
        // three row 2.
        for (Vector3& row : a.transform.axes.row) {
          if (!line.vector(row, "axes")) return false;
        }
      } else if (option == "scale") {
        for (float& s : a.scale) {
          if (!line.number(s, "scale")) return false;
        }
      } else {
        return line.unknownOption(option, "attachment");
      }
    }
    if (line.failed()) return false;
    return m_out.attachments.append(a) >= 0 || line.fail("out of memory");
  }

  ZelkAnimData& m_out;
  bool m_framesGiven = false;
  bool m_flagsGiven = false;
  std::vector<ParsedTrack> m_tracks;
  std::set<std::string> m_bones;
};

void printVector(std::ostream& out, const Vector3& v) {
  out << ' ' << v.x << ' ' << v.y << ' ' << v.z;
}

}  // namespace

// On failure the output may already hold the frame count, flags, events and attachments of earlier
// lines, so it should be used only when this returns true.
bool parseAnimDescription(const std::string& text, const std::string& label, ZelkAnimData& out,
                          std::ostream& err) {
  AnimParser parser(out);
  if (!parseDescriptionLines(text, label, err,
                             [&](const std::vector<std::string>& words, std::string& error) {
                               return parser.line(words, error);
                             })) {
    return false;
  }
  return parser.finish(err, label);
}

void describeAnimation(const ZelkAnimData& data, std::ostream& out) {
  // Nine significant digits are enough to tell any two floats apart, so keys survive the trip
  // through text. The caller's precision is put back at the end.
  const std::streamsize precision = out.precision(9);
  out << "frames " << data.frameCount << "\n";
  out << "flags " << data.flags << "\n";
  for (const AnimationTrack& t : data.tracks) {
    out << "track " << t.boneName << " range " << t.firstFrame << ' ' << t.lastFrame;
    if (t.reservedFrame) out << " reserved_frame " << t.reservedFrame;
    if (t.reserved) out << " reserved " << t.reserved;
    out << "\n";
    for (int kind = 0; kind < 3; ++kind) {
      for (int a = 0; a < kKindAxes[kind]; ++a) {
        const KeyChannel& c = channelAt(t, kKindFirst[kind] + a);
        if (!c.present()) continue;
        out << "  " << kKindNames[kind] << ' ' << kAxisNames[a];
        if (c.startFrame) out << " start " << c.startFrame;
        out << " keys";
        // The second bound stops at the end of the pool if a channel's last index points past it.
        for (int32_t k = c.firstKey; k <= c.lastKey && k < data.keys.count(); ++k) {
          out << ' ' << data.keys[k];
        }
        out << "\n";
      }
    }
  }
  for (const AnimationEvent& e : data.events) {
    out << "event " << e.name << ' ' << e.from << ' ' << e.to << "\n";
  }
  for (const AnimationAttachment& a : data.attachments) {
    out << "attachment " << a.objectName << ' ' << a.particleName << ' ' << a.boneName;
    const Matrix34& m = a.transform;
    out << " at";
    printVector(out, m.t);
    out << " axes";
    for (const Vector3& row : m.axes.row) printVector(out, row);
    out << " scale " << a.scale[0] << ' ' << a.scale[1] << ' ' << a.scale[2] << "\n";
  }
  // These records have no statement, so they are only counted, on a line the parser skips as a
  // comment.
  if (data.extraRecords.count() || data.secondAttachments.count()) {
    out << "# not described: " << data.extraRecords.count() << " extra records, "
        << data.secondAttachments.count() << " second-list records\n";
  }
  out.precision(precision);
}
