// The content writer's "anim" and animation "describe" commands, and the
// writer of the ".ani4" animation file: the engine only reads it, so the
// tool writes it field by field in the reader's order.
#include "tools/contentgen/anim_command.h"

#include <cstring>

#include "animation/anim_events_file.h"
#include "animation/zelk_anim_data.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tools/contentgen/anim_description.h"
#include "tools/contentgen/contentgen.h"

namespace {

// A description is a few hundred lines and an animation a few thousand
// keys; these bound what a wrong path makes the tool read.
constexpr int32_t kMaxAnimDescriptionBytes = 4 * 1024 * 1024;
constexpr int32_t kMaxAnimationBytes = 64 * 1024 * 1024;

// Three 32-bit integers a channel, so the 3 + 4 + 3 channels of a track take 120 bytes ahead of
// its frame fields.
void writeChannels(FieldWriter& w, const KeyChannel* channels, int n) {
  for (int i = 0; i < n; ++i) {
    w.i32(channels[i].startFrame).i32(channels[i].firstKey).i32(channels[i].lastKey);
  }
}

// A char[128] field: the name and NUL bytes up to 128.
void writeName(FieldWriter& w, const char (&name)[128]) {
  // Starting from zeroes and copying at most 127 characters guarantees a final NUL, and keeps
  // bytes that follow the name's own NUL in the source array out of the file.
  char field[128] = {};
  for (int i = 0; i < 127 && name[i]; ++i) field[i] = name[i];
  w.bytes(field, 128);
}

// Replaces the extension of the last path component only: "out/run.ani4" becomes "out/run.events",
// while in "v1.2/run" the dot lies before the slash, so the extension is appended to give
// "v1.2/run.events".
std::string withExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return path + extension;
  }
  return path.substr(0, dot) + extension;
}

}  // namespace

bool isAnimationFile(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".ani4") == 0;
}

// Every list is preceded by its count, and the order and width of the fields must stay in step
// with ZelkAnimData::read. Single writes are not checked; the writer's result is taken once at the
// end.
int32_t writeAnimationFile(const ZelkAnimData& data, DataStream& stream) {
  FieldWriter w(stream);
  w.i32(data.frameCount).i32(data.flags).i32(data.tracks.count());
  for (const AnimationTrack& t : data.tracks) {
    writeChannels(w, t.position, 3);
    writeChannels(w, t.rotation, 4);
    writeChannels(w, t.scale, 3);
    w.i32(t.reservedFrame).i32(t.firstFrame).i32(t.lastFrame);
    // The length is bounded by strnlen, so a bone name that fills its array without a NUL is not
    // read past its end.
    w.text16(std::string(t.boneName, strnlen(t.boneName, AnimationTrack::kNameMax)));
    w.u16(t.reserved);
  }
  w.i32(data.keys.count());
  for (float key : data.keys) w.f32(key);
  w.i32(data.extraRecords.count());
  for (const AnimationExtraRecord& r : data.extraRecords) w.bytes(r.bytes, r.kBytes);
  w.i32(data.events.count());
  for (const AnimationEvent& e : data.events) {
    writeName(w, e.name);
    w.i32(e.from).i32(e.to);
  }
  w.i32(data.attachments.count());
  for (const AnimationAttachment& a : data.attachments) {
    writeName(w, a.objectName);
    writeName(w, a.particleName);
    writeName(w, a.boneName);
    for (const Vector3& row : a.transform.axes.row) w.f32(row.x).f32(row.y).f32(row.z);
    w.f32(a.transform.t.x).f32(a.transform.t.y).f32(a.transform.t.z);
    w.f32(a.scale[0]).f32(a.scale[1]).f32(a.scale[2]);
  }
  w.i32(data.secondAttachments.count());
  for (const AnimationSecondAttachment& r : data.secondAttachments) w.bytes(r.bytes, r.kBytes);
  return w.result();
}

// Hands the engine's own parser one line at a time, line feed included, so a line it would skip
// shows up as a count other than 1. For "a\nb\n" the slices are bytes 0 to 1 and 2 to 3. An empty
// text has no lines and passes.
bool checkEventsText(const std::string& text, std::string& error) {
  size_t begin = 0;
  for (int number = 1; begin < text.size(); ++number) {
    const size_t end = text.find('\n', begin);
    // The last line needs its line feed too, even if the rest of it is well formed.
    if (end == std::string::npos) {
      error = "line " + std::to_string(number) + " has no line feed";
      return false;
    }
    GrowArray<AnimationEvent> events;
    parseAnimEventsText(text.data() + begin, int32_t(end - begin + 1), events);
    if (events.count() != 1) {
      error = "line " + std::to_string(number) + " is not FROM..TO NAME";
      return false;
    }
    begin = end + 1;
  }
  return true;
}

int animCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if ((args.size() != 3 && !(args.size() == 5 && args[3] == "--events")) ||
      !isAnimationFile(args[2])) {
    err << "usage: contentgen anim DESCRIPTION.txt FILE.ani4 [--events EVENTS.txt]\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxAnimDescriptionBytes)) return 1;
  ZelkAnimData data;
  if (!parseAnimDescription(text, fileNameOf(args[1]), data, err)) return 1;
  std::string events;
  if (args.size() == 5) {
    // The events text is read and checked before anything is written, so a bad line in it leaves
    // no new animation file behind.
    if (!readHostBytes(args[4], events, err, kMaxAnimDescriptionBytes)) return 1;
    std::string error;
    if (!checkEventsText(events, error)) {
      err << "contentgen: " << fileNameOf(args[4]) << " " << error << "\n";
      return 1;
    }
  }
  MemoryStream content;
  if (writeAnimationFile(data, content) < 0) {
    err << "contentgen: the animation writer failed for [" << args[2] << "]\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  if (args.size() == 5) {
    MemoryStream copy;
    // An empty events file is valid: the assignment is skipped and an empty stream is written
    // beside the animation.
    if (!events.empty() && !copy.assign(events.data(), int32_t(events.size()))) {
      err << "contentgen: can't read [" << args[4] << "]\n";
      return 1;
    }
    // By now the animation file is on disk, so a failure here returns 1 but leaves that file in
    // place.
    if (!writeHostFile(withExtension(args[2], ".events"), copy, err)) return 1;
  }
  out << "contentgen: " << args[2] << ": " << data.frameCount << " frames, " << data.tracks.count()
      << " tracks, " << data.keys.count() << " keys, " << data.events.count() << " events, "
      << data.attachments.count() << " attachments\n";
  return 0;
}

int describeAnimationCommand(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err) {
  if (args.size() != 2 || !isAnimationFile(args[1])) {
    err << "usage: contentgen describe FILE.ani4\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxAnimationBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ZelkAnimData data;
  // Returns the bytes consumed, which are compared with the file size below so that trailing data
  // is refused rather than silently ignored.
  const int32_t read = data.read(stream, stemOf(args[1]).c_str());
  if (read < 0) {
    err << "contentgen: [" << args[1] << "] is not a readable animation file\n";
    return 1;
  }
  if (read != int32_t(bytes.size())) {
    err << "contentgen: [" << args[1] << "] holds " << bytes.size() - size_t(read)
        << " bytes after the animation\n";
    return 1;
  }
  describeAnimation(data, out);
  return 0;
}
