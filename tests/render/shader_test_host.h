// A shader program host for tests: the real source registry and constant
// name table, bodies kept in memory by full name (reads can be made to
// fail), shared values, and a state cache of its own unless given one.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_program.h"
#include "render/shader_shared_values.h"
#include "render/shader_sources.h"

class MemoryShaderBodies : public ShaderBodySource {
 public:
  int32_t bodySize(const std::string& fullName) override {
    auto it = bodies.find(fullName);
    return it == bodies.end() ? -1 : int32_t(it->second.size());
  }
  bool readBody(const std::string& fullName, void* target, uint32_t size) override {
    auto it = bodies.find(fullName);
    if (failReads || it == bodies.end() || it->second.size() != size) return false;
    std::memcpy(target, it->second.data(), size);
    return true;
  }

  std::map<std::string, std::vector<uint8_t>> bodies;
  bool failReads = false;
};

class TestShaderHost : public ShaderProgramHost {
 public:
  const ShaderSourceRegistry& sourceRegistry() const override { return registry; }
  ShaderBodySource& bodySource() override { return bodies; }
  int constantIndex(const std::string& lowerName) const override {
    return names.find(lowerName.c_str());
  }
  ShaderSharedValues* sharedValues() override { return &shared; }
  MaterialStateBlock* materialBlock() override { return nullptr; }
  platform::IDirect3DDevice9* device() override { return currentDevice; }
  RenderStateCache* stateCache() override { return otherCache ? otherCache : &cache; }

  ShaderSourceRegistry registry;
  ShaderConstantNameTable names;
  MemoryShaderBodies bodies;
  ShaderSharedValues shared;
  RenderStateCache cache;
  RenderStateCache* otherCache = nullptr;
  platform::IDirect3DDevice9* currentDevice = nullptr;
};
