// The content writer's "scene" and scene "describe" commands, and the
// writer of the scene data file: the engine only reads it, so the tool
// writes it field by field in the reader's order, with the engine's own
// writers for the light, pose, property and visibility records.
#include "tools/contentgen/scene_command.h"

#include <memory>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/memory_stream.h"
#include "core/text_fields.h"
#include "geometry/model_property.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/scene_description.h"
#include "world/scene_data.h"

namespace {

// A description is a few lines and a scene file a few records; these bound
// what a wrong path makes the tool read.
constexpr int32_t kMaxSceneDescriptionBytes = 1024 * 1024;
constexpr int32_t kMaxSceneBytes = 64 * 1024 * 1024;

// The ".ms4" fields in file order: the bytes written, or the first
// negative result.
int32_t writeSceneFile(SceneData& scene, DataStream& stream) {
  FieldWriter w(stream);
  w.u32(SceneData::kMagic);
  writeCutText(w, 1, scene.name);
  w.u32(uint32_t(scene.models.size()));
  for (const SceneModelRecord& model : scene.models) {
    writeCutText(w, 1, model.name);
    writeCutText(w, 1, model.modelName);
    writeMatrix34(w, model.placement);
    if (w) w.add(writeModelProperty(model.properties, stream));
  }
  w.u32(uint32_t(scene.sprites.size()));
  for (const SceneSpriteRecord& sprite : scene.sprites) {
    writeCutText(w, 1, sprite.name);
    writeCutText(w, 1, sprite.spriteName);
    writeMatrix34(w, sprite.placement);
  }
  w.u32(uint32_t(scene.lights.size()));
  for (const std::unique_ptr<ZelkLight>& light : scene.lights) {
    if (w) w.add(light->write(stream));
  }
  w.u32(uint32_t(scene.volumes.size()));
  for (const std::unique_ptr<ZelkPose_Volume>& volume : scene.volumes) {
    if (w) w.add(volume->saveBinary(stream));
  }
  if (w) w.add(scene.pvs.write(stream));
  return w.result();
}

}  // namespace

bool isSceneFile(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".ms4") == 0;
}

int sceneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 && !(args.size() == 5 && args[3] == "--name")) {
    err << "usage: contentgen scene DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  const std::string name = args.size() == 5 ? args[4] : stemOf(args[1]);
  if (name.empty() || name.size() > 127 || name.find_first_of("/\\") != std::string::npos) {
    err << "contentgen: a scene name has 1 to 127 characters and no path separator\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxSceneDescriptionBytes)) return 1;
  SceneData scene;
  if (!parseSceneDescription(text, fileNameOf(args[1]), name, scene, err)) return 1;

  MemoryStream content;
  const std::string folder = args[2].empty() || args[2].back() == '/' ? args[2] : args[2] + "/";
  const std::string path = folder + name + ".ms4";
  if (writeSceneFile(scene, content) < 0) {
    err << "contentgen: the scene writer failed for [" << path << "]\n";
    return 1;
  }
  if (!writeHostFile(path, content, err)) return 1;
  out << "contentgen: " << path << ": " << scene.models.size() << " models, "
      << scene.sprites.size() << " sprites, " << scene.lights.size() << " lights, "
      << scene.volumes.size() << " volumes, " << scene.pvs.areaCount() << " areas, "
      << scene.pvs.portalCount() << " portals\n";
  return 0;
}

int describeSceneCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  if (args.size() != 2 || !isSceneFile(args[1])) {
    err << "usage: contentgen describe FILE.ms4\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxSceneBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  SceneData scene;
  const int32_t read = scene.read(stream);
  if (read < 0) {
    err << "contentgen: [" << args[1] << "] is not a readable scene file\n";
    return 1;
  }
  if (read != int32_t(bytes.size())) {
    err << "contentgen: [" << args[1] << "] holds " << bytes.size() - size_t(read)
        << " bytes after the scene\n";
    return 1;
  }
  return describeScene(scene, out, err) ? 0 : 1;
}
