// Connects the interface modules: the module manager that the interface
// system owns, its settings reader, the particle data's view of its
// modules, and the particle kind's header reader that resolves frames
// through them.
#pragma once

#include <memory>

class StillFrameModules;

// The module manager the interface system is made with.
std::unique_ptr<StillFrameModules> makeModuleManager();
void connectModuleServices();
void disconnectModuleServices();
