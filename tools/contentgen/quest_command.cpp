// The content writer's "quest" command and the description of ".quest" files.
#include "tools/contentgen/quest_command.h"

#include "core/memory_stream.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/quest_description.h"
#include "tools/contentgen/quest_writer.h"

namespace {

// Converts between the readable quest description and the binary package, one command for each
// direction. questCommand parses the text into a QuestPackage and writes that to memory, while
// describeQuestCommand reads a package from memory and prints it. Both hold back their output
// until the whole input has been accepted, so a refused input yields only a message on `err`.
constexpr int32_t kMaxQuestDescriptionBytes = 4 * 1024 * 1024;
constexpr int32_t kMaxQuestFileBytes = 64 * 1024 * 1024;

}  // namespace

bool isQuestFile(const std::string& path) {
  // A bare ".quest" is refused, as the name needs at least one character before the ending.
  return path.size() > 6 && path.compare(path.size() - 6, 6, ".quest") == 0;
}

int questCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !isQuestFile(args[2])) {
    err << "usage: contentgen quest SOURCE.txt OUT.quest\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxQuestDescriptionBytes)) return 1;
  QuestPackage package;
  if (!parseQuestDescription(text, fileNameOf(args[1]), package, err)) return 1;
  MemoryStream content;
  std::string error;
  // The writer makes its own checks, so a package that parsed can still be refused here, for
  // instance over a zero byte.
  if (writeQuestPackage(package, content, error) < 0) {
    err << "contentgen: " << fileNameOf(args[1]) << ": " << error << "\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  out << "contentgen: " << args[2] << ": " << content.size() << " bytes, "
      << package.quests.size() << (package.quests.size() == 1 ? " quest" : " quests") << "\n";
  return 0;
}

int describeQuestCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  if (args.size() != 2 || !isQuestFile(args[1])) {
    err << "usage: contentgen describe FILE.quest\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxQuestFileBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  QuestPackage package;
  if (package.read(stream) < 0) {
    err << "contentgen: [" << args[1] << "] is not a quest package\n";
    return 1;
  }
  // The reader stops after the last quest it counted, so leftover bytes have to be looked for
  // separately.
  if (stream.remaining() != 0) {
    err << "contentgen: [" << args[1] << "] has " << stream.remaining()
        << " bytes after the quests\n";
    return 1;
  }
  describeQuestPackage(package, out);
  return 0;
}
