// The content writer's "sf" command and the description of ".sf" files.
#include "tools/contentgen/sf_command.h"

#include "core/log.h"
#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/sf_description.h"
#include "tools/contentgen/sf_writer.h"

namespace {

constexpr int32_t kMaxSfDescriptionBytes = 1024 * 1024;
// At 67,108,864 bytes this limit stays far below the int32_t range, which the size cast in
// describeSfCommand depends on.
constexpr int32_t kMaxSfFileBytes = 64 * 1024 * 1024;

}  // namespace

// The match is case-sensitive and needs at least one character before the extension: "a.sf"
// passes, ".sf" alone does not.
bool isSfModuleFile(const std::string& path) {
  return path.size() > 3 && path.compare(path.size() - 3, 3, ".sf") == 0;
}

// Returns 2 for wrong arguments or a bad module name and 1 when reading, parsing or writing fails.
int sfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen sf DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  // The name is joined to the folder below, so a separator in it would put the file somewhere
  // other than OUTDIR.
  if (name.empty() || name.size() > 127 || name.find_first_of("/\\") != std::string::npos) {
    err << "contentgen: a module name has 1 to 127 characters and no path separator\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxSfDescriptionBytes)) return 1;
  SFModuleDataHeader data;
  if (!parseSfDescription(text, fileNameOf(args[1]), data, err)) return 1;
  // The module is built in memory before the file is written, so a parse or writer failure leaves
  // no partial output.
  MemoryStream content;
  if (writeSfModuleData(data, content) < 0) {
    err << "contentgen: the module data writer failed\n";
    return 1;
  }
  // "out" becomes "out/", while an empty folder stays empty; adding a slash there would point to
  // the root directory.
  const std::string folder = args[2].empty() || args[2].back() == '/' ? args[2] : args[2] + "/";
  if (!writeHostFile(folder + name + ".sf", content, err)) return 1;
  out << "contentgen: " << folder << name << ".sf: " << content.size() << " bytes\n";
  return 0;
}

int describeSfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2 || !isSfModuleFile(args[1])) {
    err << "usage: contentgen describe FILE.sf\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxSfFileBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  SFModuleDataHeader data;
  const std::string name = stemOf(args[1]);
  if (data.read(stream, name.c_str()) < 0) {
    err << "contentgen: [" << args[1] << "] is not module data\n";
    return 1;
  }
  // Bytes left after a successful read mean the file holds more than the description would show,
  // so it is refused instead of printed incompletely.
  if (stream.remaining() != 0) {
    err << "contentgen: [" << args[1] << "] has " << stream.remaining()
        << " bytes after the module data\n";
    return 1;
  }
  describeSfModuleData(data, out);
  return 0;
}
