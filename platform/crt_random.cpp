#include "platform/crt_random.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_randomLock;
unsigned long g_next = 1;

}  // namespace

int rand() {
  std::lock_guard<std::mutex> hold(g_randomLock);
  g_next = (g_next * 1103515245ul + 12345ul) & 0xFFFFFFFFul;
  return int((g_next / 65536ul) % 32768ul);
}

void srand(unsigned seed) {
  std::lock_guard<std::mutex> hold(g_randomLock);
  g_next = seed;
}

}  // namespace platform
