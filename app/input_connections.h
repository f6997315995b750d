// Connects the input system to the application's main window and to the
// interface's virtual screen size of the render settings. The application
// connects it when it is built and disconnects it when it is destroyed.
#pragma once

void connectInputServices();
void disconnectInputServices();
