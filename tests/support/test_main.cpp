// The test programs' entry point: gtest's own steps, with the sanitizer's
// leak check run at the end of main instead of at exit. At exit the GL
// driver's and SDL's libraries end their threads from their own exit
// handlers while the leak checker stops every thread to scan it, and the
// checker itself can crash on a thread that is going away ("Tracer caught
// signal 11"), failing a program whose tests all passed. At the end of
// main every thread is still alive and parked.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // A leak found now ends the program with the sanitizer's exit code, as
  // the check at exit would have; that later check is then skipped.
  __lsan_do_leak_check();
#endif
  return result;
}
