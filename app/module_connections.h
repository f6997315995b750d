// Connects the interface modules' stand-in: the module manager the
// application holds, the particle data's view of its modules, and the
// particle kind's header reader that resolves frames through them.
#pragma once

void connectModuleServices();
void disconnectModuleServices();
