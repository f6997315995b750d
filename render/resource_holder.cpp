/*
 * Stores a resource's name, reads the resource's files by that name and its kind's group, and
 * reports a file that was read but refused.
 */
#include "render/resource_holder.h"

#include "core/game_time.h"
#include "core/missing_resources.h"
#include "files/file_database.h"
#include "platform/text.h"

// setName reads m_keepCase, so the initializer must set it first.
ResourceHolderBase::ResourceHolderBase(const ResourceKind& kind, const char* name, bool keepCase)
    : m_kind(&kind), m_keepCase(keepCase) {
  setName(name);
}

void ResourceHolderBase::setName(const char* name) {
  int n = 0;
  // A null name is stored as an empty one; index 255 stays free for the terminator.
  for (; name && name[n] && n < kNameMax; ++n) {
    m_name[n] = m_keepCase ? name[n] : platform::toLowerAnsi(name[n]);
  }
  m_name[n] = '\0';
}

bool ResourceHolderBase::readKindFile(MemoryStream& target, const char* extension) const {
  if (!g_fileDatabase) return false;
  const uint32_t id = g_fileDatabase->findFile(extension, m_name, m_kind->group);
  // Id 0 means no such file, so no read is tried.
  return id != 0 && g_fileDatabase->readResource(target, id);
}

void ResourceHolderBase::restartLoadClock() {
  if (g_gameTime) g_gameTime->real1.restart();
}

bool ResourceHolderBase::refuseDamagedFile(const char* extension, const char* part) const {
  const std::string file = std::string(m_name) + (extension ? extension : "");
  logResourceError("Resource file [%s] is damaged: its %s %s could not be read", file.c_str(),
                   m_kind->title, part);
  noteDamagedResource(m_name, file);
  return false;
}
