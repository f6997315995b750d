// The game's entry point: the one application object runs the whole program.
#include "app/application.h"

static Application g_application;

int main(int argc, char** argv) {
  return g_application.run(nullptr, nullptr, argc > 1 ? argv[1] : "", 1);
}
