// The rain-map data manager's compile operation.
#include "world/rain_map_manager.h"

#include <string>

#include "core/log.h"
#include "core/memory_stream.h"
#include "files/file_database.h"
#include "files/stream_file_save.h"
#include "world/rain_map_data.h"

namespace {

// The header form of a default set-up named `name`; false (logged) when it
// cannot be written.
bool defaultSetupBytes(const char* name, MemoryStream& bytes) {
  RainMapData data(name);
  if (data.write(bytes, true) < 0) {
    return logError("Can't save Rain %s data to RAM file", name ? name : "");
  }
  return true;
}

}  // namespace

bool WorldRainMapDataManager::compile(const char*, const char* target, const char* name) {
  MemoryStream bytes;
  if (!defaultSetupBytes(name, bytes)) return false;
  const std::string path = target ? target : "";
  // An existing set-up keeps its content when the stream save refuses.
  const StreamFileSave saved = streamSaveToFile(bytes, path);
  if (saved == StreamFileSave::kOpenFailed) {
    return logError("Rain: Can't open file [%s]", path.c_str());
  }
  if (saved == StreamFileSave::kRefused) {
    return logError("Fail to save imported rain data to file [%s]", path.c_str());
  }
  return true;
}

bool WorldRainMapDataManager::compileSource(const char*, DataStream& destination,
                                            const char* name) {
  MemoryStream bytes;
  if (!defaultSetupBytes(name, bytes)) return false;
  if (!g_fileDatabase || !g_fileDatabase->refuseStreamSave(bytes, &destination, 1)) {
    return logError("Fail to save imported rain data to file [%s]", name ? name : "");
  }
  return true;
}
