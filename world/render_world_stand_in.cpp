// The stand-in sky: its buffers are only marked made until the sky lands.
#include "world/render_world_stand_in.h"

bool SkySystemStandIn::allocate() {
  allocated = true;
  return true;
}

bool SkySystemStandIn::restore() {
  allocated = true;
  return true;
}
