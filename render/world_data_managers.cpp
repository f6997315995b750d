#include "render/world_data_managers.h"

#include <memory>
#include <string>

#include "core/folders.h"
#include "core/missing_resources.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "files/stream_file_save.h"
#include "platform/files.h"
#include "platform/text.h"

void worldDataItemName(const char* name, char (&out)[ResourceHolderBase::kNameMax + 1],
                       bool keepCase) {
  int n = 0;
  for (; name && name[n] && n < ResourceHolderBase::kNameMax; ++n) {
    out[n] = keepCase ? name[n] : platform::toLowerAnsi(name[n]);
  }
  out[n] = '\0';
}

SkyResource* SkyDataManager::request(const char* name) {
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name, key, true);
  if (Resources::Item* found = Resources::find(key)) return dynamic_cast<SkyResource*>(found);
  auto* item = new SkyResource(key);
  ResourceHolder<ZelkSkyDataInstance>& holder = item->holder;
  const ResourceKind& kind = holder.kind();
  const bool found =
      g_fileDatabase && g_fileDatabase->findFile(kind.headerExtension, holder.name(), kind.group);
  if (!found) {
    holder.flags |= ResourceHolderBase::kBusy;
    logResourceError("Fail while create %s [%s]: Resource file [%s%s] not found", kind.title,
                     holder.name(), holder.name(), kind.headerExtension);
    noteMissingResource(std::string(holder.name()) + kind.headerExtension);
  }
  if (!Resources::insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

bool SkyDataManager::buildSky(const char* source, const char* name, MemoryStream& bytes) {
  const char* path = source ? source : "";
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file) return logError("Sky: Can't open source file [%s]", path);
  ZelkSkyDataInstance records;
  const bool parsed = parseSkyKeys(*file, name, records);
  file.reset();
  if (!parsed) return logError("Fail to import sky data from file [%s]", path);
  if (records.write(bytes) < 0) {
    return logError("Can't write sky %s data to RAM package", name ? name : "");
  }
  return true;
}

bool SkyDataManager::importSky(const char* source, const char* target, const char* name) {
  MemoryStream bytes;
  if (!buildSky(source, name, bytes)) return false;
  const std::string path = target ? target : "";
  // A target that existed keeps its content when the stream save refuses.
  const StreamFileSave saved = streamSaveToFile(bytes, path);
  if (saved == StreamFileSave::kOpenFailed) {
    return logError("Sky: Can't open file [%s]", path.c_str());
  }
  if (saved == StreamFileSave::kRefused) {
    return logError("Sky: Can't write file [%s]", path.c_str());
  }
  return true;
}

bool SkyDataManager::compileSource(const char* source, DataStream& destination,
                                   const char* name) {
  MemoryStream bytes;
  if (!buildSky(source, name, bytes)) return false;
  if (!g_fileDatabase || !g_fileDatabase->refuseStreamSave(bytes, &destination, 1)) {
    return logError("Sky: Can't write sky %s data", name ? name : "");
  }
  return true;
}

void SceneActionDataManager::releaseAll() {
  for (ResourceItem<ZelkSceneActionData>* item : items) item->holder.release();
}

bool SceneActionDataManager::buildActions(const char* source, const char* name,
                                          MemoryStream& bytes) {
  const char* path = source ? source : "";
  const char* label = name ? name : "";
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file) return logError("Can't open actions source file [%s]", path);
  ZelkSceneActionData::Maker maker = ZelkSceneActionData::maker();
  std::unique_ptr<ZelkSceneActionData> data(maker ? maker() : nullptr);
  const int32_t read = data ? data->readText(*file, path) : -1;
  file.reset();
  if (read < 0) return logError("Can't import actions data [%s]", path);
  if (data->write(bytes) < 0) return logError("Can't save actions [%s] data to RAM file", label);
  return true;
}

bool SceneActionDataManager::importText(const char* source, const char* destination,
                                        const char* name) {
  MemoryStream bytes;
  if (!buildActions(source, name, bytes)) return false;
  const std::string path = destination ? destination : "";
  // A destination that existed keeps its content when the stream save refuses.
  const StreamFileSave saved = streamSaveToFile(bytes, path);
  if (saved == StreamFileSave::kOpenFailed) {
    return logError("Can't open actions destination file [%s]", path.c_str());
  }
  if (saved == StreamFileSave::kRefused) {
    return logError("Failed while write actions to file [%s]", path.c_str());
  }
  return true;
}

bool SceneActionDataManager::compileSource(const char* source, DataStream& destination,
                                           const char* name) {
  MemoryStream bytes;
  if (!buildActions(source, name, bytes)) return false;
  if (!g_fileDatabase || !g_fileDatabase->refuseStreamSave(bytes, &destination, 1)) {
    return logError("Failed while write actions to file [%s]", name ? name : "");
  }
  return true;
}

int32_t SceneActionDataManager::exportData(DataStream& stream, const char* name) {
  ScreenActionResource* item = request(name);
  ZelkSceneActionData* data = nullptr;
  if (item) {
    ResourceHolder<ZelkSceneActionData>& holder = item->holder;
    if (!holder.headerLoaded() && !holder.isBusy()) holder.loadHeader();
    if (holder.headerLoaded()) data = holder.resource;
  }
  const int32_t written = data ? data->write(stream) : -1;
  if (written < 0) {
    logError("Can't export to file screen actions resource [%s]", name ? name : "");
    return -1;
  }
  return written;
}
