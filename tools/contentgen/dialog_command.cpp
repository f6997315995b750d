// The content writer's "dialog" command and the description of ".dlg" files.
#include "tools/contentgen/dialog_command.h"

#include "core/memory_stream.h"
#include "platform/files.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/dialog_description.h"

namespace {

// Compiles a readable dialog description into a dialog file with an XML dump, and prints such a
// file back as a description. Both directions pass through one DialogPackage: text is parsed into
// it and written out, or bytes are read into it and described. Each failing step ends the command
// with an exit code, so a refused description writes no file. The command word counts as args[0].
constexpr int32_t kMaxDialogDescriptionBytes = 4 * 1024 * 1024;
constexpr int32_t kMaxDialogFileBytes = 64 * 1024 * 1024;

}  // namespace

bool isDialogFile(const std::string& path) {
  // The strict size test refuses a bare ".dlg" and keeps size() - 4 from wrapping; the match is
  // case-sensitive, so "a.DLG" fails.
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".dlg") == 0;
}

int dialogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !isDialogFile(args[2])) {
    err << "usage: contentgen dialog SOURCE.txt OUT.dlg\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxDialogDescriptionBytes)) return 1;
  DialogPackage package;
  if (!parseDialogDescription(text, fileNameOf(args[1]), package, err)) return 1;
  MemoryStream content;
  if (package.write(content) < 0) {
    err << "contentgen: the dialog writer failed\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  // For "out/a.dlg" this is "out/a.xml". It serves the messages; the XML writer is given the .dlg
  // path.
  const std::string xml = args[2].substr(0, args[2].size() - 4) + ".xml";
  if (!writeDialogXml(package, platform::toEnginePath(args[2]))) {
    err << "contentgen: can't write [" << xml << "]\n";
    return 1;
  }
  out << "contentgen: " << args[2] << ": " << content.size() << " bytes, "
      << package.labels.size() << (package.labels.size() == 1 ? " label" : " labels") << "; "
      << xml << "\n";
  return 0;
}

int describeDialogCommand(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
  if (args.size() != 2 || !isDialogFile(args[1])) {
    err << "usage: contentgen describe FILE.dlg\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxDialogFileBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  DialogPackage package;
  if (package.read(stream) < 0) {
    err << "contentgen: [" << args[1] << "] is not a dialog\n";
    return 1;
  }
  // A read that succeeds can still stop early; leftover bytes refuse the file before anything is
  // printed.
  if (stream.remaining() != 0) {
    err << "contentgen: [" << args[1] << "] has " << stream.remaining()
        << " bytes after the dialog\n";
    return 1;
  }
  describeDialogPackage(package, out);
  return 0;
}
