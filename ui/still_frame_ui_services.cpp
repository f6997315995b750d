// The application's services to the interface: none until it connects them.
#include "ui/still_frame_ui_services.h"

StillFrameUiServices*& stillFrameUiServices() {
  static StillFrameUiServices* services = nullptr;
  return services;
}
