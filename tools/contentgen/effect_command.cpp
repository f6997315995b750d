// The content writer's "effect" command.
#include "tools/contentgen/effect_command.h"

#include <memory>

#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "objects/zelk_particle_data.h"
#include "platform/files.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/effect_description.h"
#include "tools/contentgen/effect_writer.h"

namespace {

// Descriptions are a few kilobytes; this bounds what a wrong path reads.
constexpr int32_t kMaxEffectDescriptionBytes = 1024 * 1024;

}  // namespace

bool effectBytes(const std::string& text, const std::string& source, const std::string& name,
                 std::string& bytes, std::ostream& err) {
  ZelkParticleData data;
  if (!parseEffectDescription(text, source, data, err)) return false;
  // The caller's name is a fallback; a `name` statement in the description wins.
  if (data.name.empty()) data.name = name;
  MemoryStream stream;
  if (writeParticleData(data, stream) < 0) {
    err << "contentgen: the effect writer failed\n";
    return false;
  }
  // `bytes` is assigned at the end, so a failure leaves the caller's string as it was.
  bytes.assign(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  return true;
}

int effectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The command word is args[0]: three arguments without the option, five with it, and four end in
  // the usage text.
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen effect DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  // This name becomes part of the output path, hence the separator test. A `name` statement
  // changes the name stored inside, not the file's.
  if (name.empty() || name.size() > 127 || name.find_first_of("/\\") != std::string::npos) {
    err << "contentgen: an effect name has 1 to 127 characters and no path separator\n";
    return 2;
  }
  std::string text, bytes;
  if (!readHostBytes(args[1], text, err, kMaxEffectDescriptionBytes)) return 1;
  if (!effectBytes(text, fileNameOf(args[1]), name, bytes, err)) return 1;
  MemoryStream content;
  if (!content.assign(bytes.data(), int32_t(bytes.size()))) return 1;
  // "out" becomes "out/", while "out/" and an empty folder stay as they are; an empty one gives a
  // path relative to the working directory.
  const std::string folder = args[2].empty() || args[2].back() == '/' ? args[2] : args[2] + "/";
  if (!writeHostFile(folder + name + ".effect", content, err)) return 1;
  out << "contentgen: " << folder << name << ".effect: " << bytes.size() << " bytes\n";
  return 0;
}
