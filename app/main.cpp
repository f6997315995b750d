// The game's entry point: the one application object runs the whole program.
#include "app/application.h"

int main(int argc, char** argv) {
  // Made here, not as a file-scope global: its constructor connects services
  // that are globals of other files, which are only sure to exist once main
  // runs. Static, so it outlives main like the other globals.
  static Application application;
  return application.run(nullptr, nullptr, argc > 1 ? argv[1] : "", 1);
}
