// The shader package: the resource container "render shaders" whose file
// (path slot 12, "shaders_0050.sbin") holds every compiled body under its
// full name; the programs read their bodies from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/shader_program.h"

class ResourceContainer;

class ShaderPackage : public ShaderBodySource {
 public:
  ShaderPackage();
  ~ShaderPackage() override;

  // Names the package file in path slot 12 and loads the container; false
  // (the container logs why) when it cannot be read.
  bool load();
  // Writes the container back when loading changed it.
  void saveIfChanged();
  // Frees every body.
  void release();
  // The full path of the package file for messages.
  std::string fullPath() const;

  int32_t bodySize(const std::string& fullName) override;
  bool readBody(const std::string& fullName, void* target, uint32_t size) override;

  ResourceContainer& container() { return *m_container; }

 private:
  std::unique_ptr<ResourceContainer> m_container;
};
