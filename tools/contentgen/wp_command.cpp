// The content writer's "wp" command: the engine's waypoint text reader and
// ".wp" writer, with the file written here.
#include "tools/contentgen/wp_command.h"

#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "world/waypoint_list.h"

namespace {

// A scene's waypoint source is at most some thousand poses; this bounds
// what a wrong path makes the tool read.
constexpr int32_t kMaxWaypointTextBytes = 16 * 1024 * 1024;

}  // namespace

int wpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) {
    err << "usage: contentgen wp SOURCE.txt FILE.wp\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxWaypointTextBytes)) return 1;
  MemoryStream source;
  if (!text.empty() && !source.assign(text.data(), int32_t(text.size()))) {
    err << "contentgen: can't read [" << args[1] << "]\n";
    return 1;
  }
  WaypointList list;
  if (list.readText(source, args[1].c_str()) < 0) {
    err << "contentgen: can't read the waypoint text [" << args[1] << "]\n";
    return 1;
  }
  MemoryStream bytes;
  if (list.write(bytes) < 0) {
    err << "contentgen: the waypoint writer failed\n";
    return 1;
  }
  if (!writeHostFile(args[2], bytes, err)) return 1;
  out << "contentgen: " << args[2] << ": " << list.poses.size() << " waypoints\n";
  return 0;
}
