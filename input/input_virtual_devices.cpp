#include "input/input_virtual_devices.h"

#include "core/field_io.h"

InputVirtualDevices::InputVirtualDevices() : pointer(&setup), camera(&setup), buttons(&setup) {}

int32_t InputVirtualDevices::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(pointer.write(stream));
  if (w) w.add(camera.write(stream));
  if (w) w.add(buttons.write(stream));
  return w.result();
}

int32_t InputVirtualDevices::read(DataStream& stream) {
  FieldReader r(stream);
  r.add(pointer.read(stream));
  if (r) r.add(camera.read(stream));
  if (r) r.add(buttons.read(stream));
  // Held keys, timers and motion belong to the moment of the save, not to
  // this one.
  camera.clear();
  buttons.clearTransient();
  return r.result();
}
