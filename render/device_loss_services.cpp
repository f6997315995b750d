// The connected device-loss service.
#include "render/device_loss_services.h"

RenderDeviceLossService*& renderDeviceLossService() {
  static RenderDeviceLossService* service = nullptr;
  return service;
}
