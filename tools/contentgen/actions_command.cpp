// The content writer's "actions" command: the engine's screen-actions text
// reader and ".as" writer, with the file written here (the engine's own
// import cannot store its result).
#include "tools/contentgen/actions_command.h"

#include "core/log.h"
#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "world/screen_action_data.h"

namespace {

// Two screens of a few layers are about 170 KB of text; this bounds what a
// wrong path makes the tool read.
constexpr int32_t kMaxActionsTextBytes = 64 * 1024 * 1024;

}  // namespace

int actionsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) {
    err << "usage: contentgen actions SOURCE.txt FILE.as\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxActionsTextBytes)) return 1;
  MemoryStream source;
  if (!text.empty() && !source.assign(text.data(), int32_t(text.size()))) {
    err << "contentgen: can't read [" << args[1] << "]\n";
    return 1;
  }
  ScreenActionData data;
  // The reader reports and goes on (a short row stays clear, a bad layer
  // ends the file); any report refuses the text.
  int reports = 0;
  const int listener = addLogListener([&reports](const LogMessage&) { ++reports; });
  const int32_t read = data.readText(source, args[1].c_str());
  removeLogListener(listener);
  if (read < 0 || reports > 0 || source.tell() < source.size()) {
    err << "contentgen: the screen actions text [" << args[1] << "] has errors\n";
    return 1;
  }
  size_t layers = 0;
  for (const ScreenActionScreen& screen : data.screens) layers += screen.layers.size();
  MemoryStream bytes;
  if (data.write(bytes) < 0) {
    err << "contentgen: the screen actions writer failed\n";
    return 1;
  }
  if (!writeHostFile(args[2], bytes, err)) return 1;
  out << "contentgen: " << args[2] << ": " << data.screens.size() << " screen(s), " << layers
      << " layer(s)\n";
  return 0;
}
