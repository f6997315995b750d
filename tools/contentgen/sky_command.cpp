// The content writer's "sky" command: the engine's sky text parser and
// record writer, with the file written here (the engine's own import
// cannot store its result).
#include "tools/contentgen/sky_command.h"

#include "core/memory_stream.h"
#include "render/sky_data.h"
#include "tools/contentgen/contentgen.h"

namespace {

// A sky text is a few dozen lines; this bounds what a wrong path makes the
// tool read.
constexpr int32_t kMaxSkyTextBytes = 1024 * 1024;

}  // namespace

int skyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen sky SOURCE.txt FILE.sky [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxSkyTextBytes)) return 1;
  MemoryStream source;
  if (!text.empty() && !source.assign(text.data(), int32_t(text.size()))) {
    err << "contentgen: can't read [" << args[1] << "]\n";
    return 1;
  }
  ZelkSkyDataInstance records;
  if (!parseSkyKeys(source, name.c_str(), records)) {
    err << "contentgen: can't read the sky text [" << args[1] << "]\n";
    return 1;
  }
  MemoryStream bytes;
  if (records.write(bytes) != ZelkSkyDataInstance::kBytes) {
    err << "contentgen: the sky writer failed\n";
    return 1;
  }
  if (!writeHostFile(args[2], bytes, err)) return 1;
  out << "contentgen: " << args[2] << ": sky " << name << "\n";
  return 0;
}
