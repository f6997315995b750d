// Connects the input system to the application's main window, to the
// interface's virtual screen size of the render settings and to the world
// (the current scene, its camera and its main character's controller). The
// application connects it when it is built and disconnects it when it is
// destroyed.
#pragma once

void connectInputServices();
void disconnectInputServices();
