// The content writer's "lip" command.
#include "tools/contentgen/lip_command.h"

#include "animation/lip_sync_track.h"
#include "core/memory_stream.h"
#include "core/text_lines.h"
#include "tools/contentgen/contentgen.h"

namespace {

// A voice tool's track text stays far below this.
constexpr int32_t kMaxTrackBytes = TextLines::kReadMax;

bool endsWith(const std::string& text, const char* tail) {
  const std::string end(tail);
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int lipCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !endsWith(args[2], ".lip")) {
    err << "usage: contentgen lip TRACK.trk FILE.lip\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxTrackBytes)) return 1;
  // The engine reads a track text up to its first zero byte.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  TextLines lines;
  lines.split(text, false);
  ZelkMorphAnimationDataInstance track;
  // The import logs why it refuses a text.
  if (!parseLipSyncText(lines, track)) {
    err << "contentgen: [" << args[1] << "] is not a lip-sync track\n";
    return 1;
  }
  MemoryStream content;
  if (track.write(content) < 0) {
    err << "contentgen: the track writer failed for [" << args[2] << "]\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  out << "contentgen: " << args[2] << ": " << track.keys.size() << " keys, "
      << track.duration() << " s\n";
  return 0;
}
