// The content writer's entry point.
#include <iostream>

#include "tools/contentgen/contentgen.h"

int main(int argc, char** argv) { return contentgenMain(argc, argv, std::cout, std::cerr); }
