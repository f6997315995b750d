// The shader-package tool's entry point.
#include <iostream>

#include "tools/shaderpack/shaderpack.h"

int main(int argc, char** argv) { return shaderpackMain(argc, argv, std::cout, std::cerr); }
