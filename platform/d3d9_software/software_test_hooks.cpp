// The test hooks that reach the software devices themselves: losing them,
// the newest one and their count.
#include <mutex>

#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_device.h"

namespace platform {

std::vector<SoftwareDevice9*>& liveSoftwareDevices() {
  static std::vector<SoftwareDevice9*>* live = new std::vector<SoftwareDevice9*>();
  return *live;
}

namespace test {

void loseD3D9Devices(int heldCreates) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  for (SoftwareDevice9* device : liveSoftwareDevices()) device->markLost();
  d3d9::shared().displayHeld = heldCreates;
}

SoftwareDevice9* currentD3D9Device() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  return liveSoftwareDevices().empty() ? nullptr : liveSoftwareDevices().back();
}

int liveD3D9DeviceCount() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  return int(liveSoftwareDevices().size());
}

}  // namespace test
}  // namespace platform
