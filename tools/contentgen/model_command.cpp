// The content writer's "model" and "describe" commands.
#include "tools/contentgen/model_command.h"

#include <memory>

#include "animation/morph_channel_array.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "core/xml_writer.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model.h"
#include "platform/files.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/model_builder.h"
#include "tools/contentgen/model_description.h"

namespace {

// Descriptions and model headers are small; this bounds what a wrong path
// can make the tool read.
constexpr int32_t kMaxInputBytes = 64 * 1024 * 1024;

bool writeBytes(const std::string& hostPath, const std::string& bytes, std::ostream& err) {
  MemoryStream content;
  if (!content.assign(bytes.data(), int32_t(bytes.size()))) {
    err << "contentgen: can't write [" << hostPath << "]\n";
    return false;
  }
  return writeHostFile(hostPath, content, err);
}

std::string streamText(MemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

// Models are released before they are deleted, on every path, so that they
// leave no message about elements or lights still held.
struct ModelReleaser {
  void operator()(ZelkModel* model) const {
    model->release();
    delete model;
  }
};
using ModelHolder = std::unique_ptr<ZelkModel, ModelReleaser>;

// A model header holds its meshes' skeletons with their viseme pose sets,
// which only the animation's morph channel list reads, as in the engine.
// Connected for one read unless a list is connected already.
class MorphChannelsConnection {
 public:
  MorphChannelsConnection() : m_connected(!createMeshMorphChannels()) {
    if (m_connected) setMeshMorphChannelsFactory(&createMorphChannelArray);
  }
  ~MorphChannelsConnection() {
    if (m_connected) setMeshMorphChannelsFactory(nullptr);
  }
  MorphChannelsConnection(const MorphChannelsConnection&) = delete;
  MorphChannelsConnection& operator=(const MorphChannelsConnection&) = delete;

 private:
  bool m_connected;
};

}  // namespace

bool writeModelBytes(ZelkModelDefault& model, std::string& header, std::string& body,
                     std::ostream& err) {
  MemoryStream headerStream, bodyStream;
  if (writeModelHeader(model, headerStream) < 0 || model.write(bodyStream, false) < 0) {
    err << "contentgen: the model writers failed\n";
    return false;
  }
  header = streamText(headerStream);
  body = streamText(bodyStream);
  return true;
}

int modelCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen model DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  if (name.empty() || name.size() > 127 || name.find_first_of("/\\") != std::string::npos) {
    err << "contentgen: a model name has 1 to 127 characters and no path separator\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxInputBytes)) return 1;
  ModelDescription description;
  if (!parseModelDescription(text, fileNameOf(args[1]), description, err)) return 1;

  std::unique_ptr<ZelkModelDefault, ModelReleaser> holder(new ZelkModelDefault);
  ZelkModelDefault& model = *holder;
  std::string header, body;
  if (!buildModel(description, model, err) || !writeModelBytes(model, header, body, err)) return 1;
  const std::string folder = args[2].empty() || args[2].back() == '/' ? args[2] : args[2] + "/";
  if (!writeBytes(folder + name + ".mh4", header, err) || !writeBytes(folder + name + ".mx4", body, err)) {
    return 1;
  }
  out << "contentgen: " << folder << name << ".mh4 and .mx4: " << model.elements.size()
      << " elements, " << model.lights.size() << " lights, " << model.attachments.size()
      << " attachments, " << model.actionItems.size() << " action items\n";
  return 0;
}

bool describeModelHeader(const std::string& bytes, const std::string& name, std::string& xml) {
  if (bytes.size() > size_t(kMaxInputBytes)) return false;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  MorphChannelsConnection morphChannels;
  ZelkModel* read = nullptr;
  const int32_t result = readModelHeader(name.c_str(), stream, read);
  ModelHolder model(read);
  if (result < 0 || !model) return false;
  XmlNode root("model-header");
  root.setAttribute("name", "%s", name.c_str());
  model->describeXml(root);
  MemoryStream text;
  if (root.write(text, 0) < 0) return false;
  // The writer's Windows line ends and leading break suit files, not a
  // terminal: lines end in "\n", the last one too.
  const std::string written = streamText(text);
  xml.clear();
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') continue;
    if (written[i] == '\n' && xml.empty()) continue;
    xml += written[i];
  }
  if (!xml.empty() && xml.back() != '\n') xml += '\n';
  return true;
}

int describeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: contentgen describe FILE.mh4\n";
    return 2;
  }
  std::string bytes, xml;
  if (!readHostBytes(args[1], bytes, err, kMaxInputBytes)) return 1;
  if (!describeModelHeader(bytes, stemOf(args[1]), xml)) {
    err << "contentgen: [" << args[1] << "] is not a readable model header\n";
    return 1;
  }
  out << xml;
  return 0;
}
