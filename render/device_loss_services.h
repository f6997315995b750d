// What the render core asks of the subsystems built after it when it
// releases its device resources: the animation data is unloaded with them.
// The application connects the implementation; without one nothing more
// happens.
#pragma once

class RenderDeviceLossService {
 public:
  virtual ~RenderDeviceLossService() = default;
  virtual void unloadAnimationData() = 0;
};

RenderDeviceLossService*& renderDeviceLossService();
