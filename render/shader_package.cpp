/*
 * Serves compiled shader bodies by full name out of one resource container. load puts the numbered
 * file name into the path slot before the container loads, and the same slot later supplies the
 * path for messages. bodySize and readBody search the container afresh at each call, so a caller
 * asks for the size, allocates, then reads.
 */
#include "render/shader_package.h"

#include <cstring>

#include "core/path_table.h"
#include "files/resource_container.h"

namespace {
// The package number in the file name "shaders_%04d.sbin".
constexpr int kShaderPackageNumber = 50;
}  // namespace

ShaderPackage::ShaderPackage()
    : m_container(std::make_unique<ResourceContainer>("render shaders", PATH_SHADER_PACKAGE)) {}

ShaderPackage::~ShaderPackage() = default;

bool ShaderPackage::load() {
  g_paths->setf(PATH_SHADER_PACKAGE, "shaders_%04d.sbin", kShaderPackageNumber);
  return m_container->load();
}

void ShaderPackage::saveIfChanged() {
  if (m_container->flags & CONTAINER_CHANGED) m_container->save();
}

void ShaderPackage::release() { m_container->release(); }

std::string ShaderPackage::fullPath() const {
  const std::string& exeDir = g_paths->get(PATH_EXE_DIR);
  const std::string& slotText = g_paths->get(PATH_SHADER_PACKAGE);
  return exeDir.empty() ? slotText : joinPath(exeDir, slotText);
}

int32_t ShaderPackage::bodySize(const std::string& fullName) {
  MemoryStream* body = m_container->find(fullName.c_str(), false);
  // An empty body answers 0 and a missing one -1, so callers test for a negative size.
  return body ? body->size() : -1;
}

bool ShaderPackage::readBody(const std::string& fullName, void* target, uint32_t size) {
  MemoryStream* body = m_container->find(fullName.c_str(), false);
  // The size must match exactly: a 200-byte body asked for with 196 copies nothing and answers
  // false.
  if (!body || !target || uint32_t(body->size()) != size) return false;
  if (size > 0) std::memcpy(target, body->buffer(), size);
  return true;
}
