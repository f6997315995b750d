// The configuration pass (`Application::reloadConfiguration`): the built-in
// defaults, "setup.ini" on top, then every settings reader in a fixed order.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Test hook: the name of each settings reader as the pass runs it (an empty
// function stops the reports).
void setSettingsReaderTrace(std::function<void(const char*)> trace);
// The names of the pass's places that have no reader.
std::vector<std::string> unconnectedSettingsReaders();
