// Connects the render device's services (render/video_services.h) to the
// application's main window, desktop composition, options, game core and
// script host. The application connects them when it is built and
// disconnects them when it is destroyed.
#pragma once

void connectVideoServices();
void disconnectVideoServices();
