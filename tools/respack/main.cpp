// The package tool's entry point.
#include <iostream>

#include "tools/respack/respack.h"

int main(int argc, char** argv) { return respackMain(argc, argv, std::cout, std::cerr); }
