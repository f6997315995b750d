// The bare OpenGL start that the game's start-up is measured against: SDL's
// offscreen video driver (no display), a hidden 1920 x 1080 window with a
// GL 3.3 core context, one clear, one read-back of the whole frame, one
// swap, and the quit. Run as a process of its own by startup_bench.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <vector>

int main() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_gl_start: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  const int width = 1920, height = 1080;
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "bare_gl_start: %s\n", SDL_GetError());
    return 1;
  }
  glViewport(0, 0, width, height);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  std::vector<unsigned char> pixels(size_t(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  SDL_GL_SwapWindow(window);
  const bool ok = pixels[2] > 150;  // the clear's blue reached the read-back
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return ok ? 0 : 2;
}
