// The bare OpenGL start that the game's start-up is measured against: SDL's
// offscreen video driver (no display), a hidden 1920 x 1080 window with a
// GL 3.3 core context, and the game's first frame drawn the plainest way:
// the splash picture (the JPEG file named on the command line) decoded,
// made a texture and drawn over the whole window by one quad, one read-back
// of the whole frame, one swap, and the quit. Run as a process of its own by
// startup_bench.
//   bare_gl_start SPLASH.jpg
#include <SDL.h>
#include <epoxy/gl.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // rows from the top
};

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFailed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

bool decodeJpeg(const char* path, Picture& picture) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFailed;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = int(info.output_width);
  picture.height = int(info.output_height);
  picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.rgb.data() + size_t(info.output_scanline) * size_t(picture.width) * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}

GLuint compiled(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// A quad over the whole window from four vertices made of their index,
// sampling the picture with its top row at the window's top.
GLuint quadProgram() {
  const GLuint vertex = compiled(GL_VERTEX_SHADER,
                                 "#version 330 core\n"
                                 "out vec2 uv;\n"
                                 "void main() {\n"
                                 "  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                                 "  uv = vec2(corner.x, 1.0 - corner.y);\n"
                                 "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
                                 "}\n");
  const GLuint pixel = compiled(GL_FRAGMENT_SHADER,
                                "#version 330 core\n"
                                "uniform sampler2D picture;\n"
                                "in vec2 uv;\n"
                                "out vec4 colour;\n"
                                "void main() { colour = texture(picture, uv); }\n");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, pixel);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(pixel);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked ? program : 0;
}

// The window's centre against the picture's four middle texels, which the
// filtered quad blends there.
bool centreMatches(const Picture& picture, const std::vector<unsigned char>& frame, int width,
                   int height) {
  const unsigned char* centre = frame.data() + (size_t(height / 2) * size_t(width) + width / 2) * 4;
  for (int c = 0; c < 3; ++c) {
    int sum = 0;
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        const int x = (picture.width - 1) / 2 + dx, y = (picture.height - 1) / 2 + dy;
        sum += picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3 + size_t(c)];
      }
    }
    if (std::abs(int(centre[c]) - sum / 4) > 6) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Picture splash;
  if (argc != 2 || !decodeJpeg(argv[1], splash) || splash.width < 2 || splash.height < 2) {
    std::fprintf(stderr, "bare_gl_start: the splash picture (a JPEG file) is its argument\n");
    return 1;
  }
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
  const GLuint program = context ? quadProgram() : 0;
  if (!program) {
    std::fprintf(stderr, "bare_gl_start: %s\n", context ? "the quad's program" : SDL_GetError());
    return 1;
  }
  GLuint texture = 0, vertexArray = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, splash.width, splash.height, 0, GL_RGB,
               GL_UNSIGNED_BYTE, splash.rgb.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  std::vector<unsigned char> pixels(size_t(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  SDL_GL_SwapWindow(window);
  const bool ok = centreMatches(splash, pixels, width, height);
  if (!ok) std::fprintf(stderr, "bare_gl_start: the splash did not reach the read-back\n");
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return ok ? 0 : 2;
}
