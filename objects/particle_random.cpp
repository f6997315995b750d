// The shared instance of the runtime's integer generator.
#include "objects/particle_random.h"

RuntimeRandom& runtimeRandom() {
  static RuntimeRandom generator;
  return generator;
}
