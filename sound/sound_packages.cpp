#include "sound/sound_packages.h"

#include <algorithm>
#include <cstring>

#include "core/game_time.h"
#include "core/log.h"
#include "files/file_database.h"
#include "render/resource_services.h"
#include "script/script_variables.h"
#include "sound/sound_resource.h"
#include "sound/sound_system.h"
#include "world/save_game.h"

namespace {

bool packagesChannelValid(int32_t channel) {
  return channel >= 0 && channel < SoundPackages::kChannels;
}

void cutTo(std::string& text, size_t max) {
  if (text.size() > max) text.resize(max);
}

// The variable at `path` as text; false when it does not exist.
bool aliasVariable(const std::string& path, std::string& out) {
  return g_scriptVariables && g_scriptVariables->getString(VAR_GLOBALS, path.c_str(), out);
}

bool fileNameLess(const SoundResource* resource, const char* name) {
  return std::strcmp(resource->fileName().c_str(), name) < 0;
}

}  // namespace

SoundPackages::~SoundPackages() {
  releaseAll();
  // What a failed release kept goes now (its destructor says what was left).
  for (auto& table : m_tables) {
    for (SoundResource* resource : table) delete resource;
    table.clear();
  }
}

const std::vector<SoundResource*>& SoundPackages::table(int32_t channel) const {
  static const std::vector<SoundResource*> kNone;
  return packagesChannelValid(channel) ? m_tables[channel] : kNone;
}

int32_t SoundPackages::resourceCount() const {
  size_t count = 0;
  for (const auto& table : m_tables) count += table.size();
  return int32_t(count);
}

void SoundPackages::resolveAlias(std::string& fileName, std::string& aliasPath, int32_t channel,
                                 const char* name) {
  const std::string asked = name ? name : "";
  const char* group = soundResourceGroup(channel);
  fileName = asked;
  aliasPath = "direct";
  if (!g_fileDatabase || g_fileDatabase->findFile(".ogg", asked.c_str(), group) == 0) {
    const std::string scene = g_saveGame ? g_saveGame->scene : std::string();
    std::string paths[2] = {"sounds.alias.alias_" + scene + ".ogg." + asked,
                            "sounds.alias.alias_shared.ogg." + asked};
    for (std::string& path : paths) {
      cutTo(path, SoundResource::kAliasPathMax);
      std::string text;
      if (aliasVariable(path, text)) {
        fileName = text;
        aliasPath = path;
        break;
      }
    }
  }
  cutTo(fileName, SoundResource::kFileNameMax);
  // "name##": one of the files whose names begin with "name", at random.
  if (fileName.size() >= 2 && fileName.compare(fileName.size() - 2, 2, "##") == 0) {
    fileName.resize(fileName.size() - 2);
    const uint32_t id =
        g_fileDatabase ? g_fileDatabase->findByMask(".ogg", fileName.c_str(), group) : 0;
    const char* picked = id ? g_fileDatabase->fileName(id) : nullptr;
    if (picked) {
      fileName = picked;
      cutTo(fileName, SoundResource::kFileNameMax);
    }
  }
}

SoundResource* SoundPackages::find(int32_t channel, const char* fileName) const {
  if (!packagesChannelValid(channel) || !fileName) return nullptr;
  const auto& table = m_tables[channel];
  auto at = std::lower_bound(table.begin(), table.end(), fileName, fileNameLess);
  return at != table.end() && (*at)->fileName() == fileName ? *at : nullptr;
}

SoundResource* SoundPackages::findOrCreate(int32_t channel, const char* fileName,
                                           const char* aliasPath) {
  if (!packagesChannelValid(channel)) return nullptr;
  std::string name = fileName ? fileName : "";
  cutTo(name, SoundResource::kFileNameMax);
  SoundLock lock;
  auto& table = m_tables[channel];
  auto at = std::lower_bound(table.begin(), table.end(), name.c_str(), fileNameLess);
  if (at != table.end() && (*at)->fileName() == name) return *at;
  auto* resource = new SoundResource(*this, channel, name.c_str(), aliasPath);
  table.insert(at, resource);
  return resource;
}

SoundResource* SoundPackages::get(int32_t channel, const char* name, bool refuseEmpty) {
  // The decoding thread walks the tables meanwhile.
  SoundLock lock;
  std::string fileName;
  std::string aliasPath;
  resolveAlias(fileName, aliasPath, channel, name);
  if (refuseEmpty && fileName.empty()) return nullptr;
  SoundResource* resource = findOrCreate(channel, fileName.c_str(), aliasPath.c_str());
  if (resource && fileName != (name ? name : "")) resource->flags |= SoundResource::kNameDiffers;
  return resource;
}

void SoundPackages::update(const TimeFrame& frame) {
  SoundLock lock;
  const double now = frame.real().total;
  m_lastWorldTime = now;
  for (auto& table : m_tables) {
    for (SoundResource* resource : table) {
      if (!resource->source().isOpen()) continue;
      if (resource->voiceCount() > 0 || !resource->instances().empty()) {
        resource->updateVoices(frame);
      } else if (now - double(resource->lastUse) > double(kIdleAge)) {
        resource->releaseSource();
      }
    }
  }
  ++m_updates;
  if (UpdateObserver observer = m_observer.load()) observer(m_observerUser);
}

void SoundPackages::releaseIdle() {
  SoundLock lock;
  m_ready = false;
  std::vector<SoundResource*> idle;
  for (auto& table : m_tables) {
    for (SoundResource* resource : table) {
      if (resource->source().isOpen() && resource->instances().empty()) idle.push_back(resource);
    }
  }
  for (size_t n = 0; n < idle.size(); ++n) {
    idle[n]->releaseVoices();
    resourceProgressStep(kReleaseStage, float(n) / float(idle.size()));
  }
  resourceProgressStep(kReleaseStage, 1.0f);
}

bool SoundPackages::prepareBuffers() {
  SoundLock lock;
  std::vector<SoundResource*> waiting;
  for (auto& table : m_tables) {
    for (SoundResource* resource : table) {
      if (!resource->instances().empty() && !resource->source().isOpen()) {
        waiting.push_back(resource);
      }
    }
  }
  bool ok = true;
  for (size_t n = 0; n < waiting.size(); ++n) {
    if (!waiting[n]->allocateVoices()) ok = false;
    resourceProgressStep(kPrepareStage, float(n) / float(waiting.size()));
  }
  resourceProgressStep(kPrepareStage, 1.0f);
  m_ready = ok;
  return ok;
}

void SoundPackages::releaseAll() {
  SoundLock lock;
  for (int32_t channel = 0; channel < kChannels; ++channel) {
    auto& table = m_tables[channel];
    bool released = true;
    for (SoundResource* resource : table) {
      if (!resource->releaseSource()) released = false;
    }
    if (!released) {
      logSystemError("Not all sounds released from sound package %s", soundChannelName(channel));
      continue;
    }
    for (SoundResource* resource : table) delete resource;
    table.clear();
  }
}
