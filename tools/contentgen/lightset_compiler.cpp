// The content writer's light-set command.
#include "tools/contentgen/lightset_compiler.h"

#include "core/compressed_block.h"
#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "tools/contentgen/contentgen.h"


bool compileLightSetFile(const std::string& source, const std::string& destination,
                         const std::string& name, std::ostream& err) {
  std::string text;
  if (!LightSetLibrary::readSourceText(source.c_str(), text)) {
    err << "contentgen: cannot read light-set source " << source << "\n";
    return false;
  }
  if (name.empty() || name.size() > 127) {
    err << "contentgen: a light-set name has 1 to 127 characters\n";
    return false;
  }
  LightSet record(name.c_str());
  record.parseSource(text);
  MemoryStream bytes;
  if (record.write(bytes) != LightSet::kRecordSize ||
      !writeBlockToFile(bytes, destination, true, 9)) {
    err << "contentgen: cannot write " << destination << "\n";
    return false;
  }
  return true;
}

int lightsetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen lightset SOURCE.txt FILE.ls [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[2]);
  if (!compileLightSetFile(args[1], args[2], name, err)) return 1;
  out << "contentgen: " << args[2] << ": light set " << name << "\n";
  return 0;
}
