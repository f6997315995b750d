// The engine's layers as the build reads them from cmake/layers.txt.
#include "tests/support/engine_layers.h"

#include <fstream>

#include "tests/support/test_support.h"

namespace {

// The build's rule for a line: lower-case letters, digits and underscores only.
bool isLayerLine(const std::string& line) {
  if (line.empty()) return false;
  for (char c : line) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> readEngineLayers(const std::string& path) {
  std::vector<std::string> layers;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isLayerLine(line)) layers.push_back(line);
  }
  return layers;
}

const std::vector<std::string>& engineLayers() {
  static const std::vector<std::string> layers =
      readEngineLayers(std::string(testSourceDir()) + "/cmake/layers.txt");
  return layers;
}

int engineLayerRank(const std::vector<std::string>& layers, const std::string& folder) {
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i] == folder) return int(i);
  }
  return -1;
}
