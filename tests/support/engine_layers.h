// The engine's layers as the build reads them from cmake/layers.txt, for the
// tests that hold the tree and the libraries to their order.
#pragma once

#include <string>
#include <vector>

// The layers bottom first: every line of `path` that is a bare folder name
// (comments and blank lines skipped, as the build skips them). Empty when
// the file cannot be read.
std::vector<std::string> readEngineLayers(const std::string& path);

// The list of this source tree.
const std::vector<std::string>& engineLayers();

// Where `folder` stands in the list (-1 when it is not a layer).
int engineLayerRank(const std::vector<std::string>& layers, const std::string& folder);
