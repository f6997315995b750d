// The bodies of the sample's shader package, built from its manifest
// (ENGINE_SAMPLE_SHADERS_DIR) as the package tool builds them, for the
// benchmarks that draw or compile them.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/shaderpack/shaderpack.h"

// Every item of the package with its full name; empty when the manifest
// does not build.
inline std::vector<ShaderPackItem> sampleShaderItems() {
  const std::string folder = ENGINE_SAMPLE_SHADERS_DIR;
  std::ifstream file(folder + "/shaders.txt");
  std::stringstream text;
  text << file.rdbuf();
  ShaderPackManifest manifest;
  std::vector<ShaderPackItem> items;
  std::ostringstream errors;
  if (!parseShaderPackManifest(text.str(), manifest, errors) ||
      !buildShaderPackItems(folder, manifest, items, errors)) {
    items.clear();
  }
  return items;
}

inline std::vector<uint32_t> shaderWords(const ShaderPackItem& item) {
  std::vector<uint32_t> words(item.body.size() / 4);
  std::memcpy(words.data(), item.body.data(), words.size() * 4);
  return words;
}

// Every body of the package.
inline std::vector<std::vector<uint32_t>> sampleBodies() {
  std::vector<std::vector<uint32_t>> bodies;
  for (const ShaderPackItem& item : sampleShaderItems()) bodies.push_back(shaderWords(item));
  return bodies;
}

// The body of that full name ("ps_2_0PS_HDR_BLUR"); empty when there is none.
inline std::vector<uint32_t> sampleBody(const std::string& fullName) {
  for (const ShaderPackItem& item : sampleShaderItems()) {
    if (item.fullName == fullName) return shaderWords(item);
  }
  return {};
}
