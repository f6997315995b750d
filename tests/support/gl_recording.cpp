// The recording layer over the OpenGL device's GL entry points: one hook
// per entry point, swapped into libepoxy's pointer while a recording runs.
#include "tests/support/gl_recording.h"

#include "tests/support/gl_state_model.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

GlRecording* g_recording = nullptr;

// An argument as a word of the kept call.
template <typename T>
uint64_t word(T v) {
  if constexpr (std::is_same_v<T, float>) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
  } else if constexpr (std::is_same_v<T, double>) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
  } else if constexpr (std::is_pointer_v<T>) {
    return uint64_t(reinterpret_cast<uintptr_t>(v));
  } else {
    return uint64_t(v);
  }
}

template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
  const uint8_t* from = reinterpret_cast<const uint8_t*>(values.data());
  return std::vector<uint8_t>(from, from + values.size() * sizeof(T));
}

template <auto* Slot, typename Fn = std::remove_pointer_t<decltype(Slot)>>
struct Hook;

template <auto* Slot, typename R, typename... A>
struct Hook<Slot, R (*)(A...)> {
  static inline R (*real)(A...) = nullptr;
  static inline bool resolved = false;
  static inline const char* name = "";

  // Keeps the call in the recording; one whose pointers are not known to
  // the layer is refused (the forms that copy their data are below).
  static void record(A... a);

  static R call(A... a) {
    if (g_recording) record(a...);
    return forward(a...);
  }
  // Calls the driver. An entry point not called before goes to libepoxy's
  // resolver, which resolves only while the pointer holds it, writes the
  // driver's function there and calls through the pointer: it gets the
  // pointer for that one call, and what it writes becomes the real one.
  // What the resolver asks GL on the way is not the program's.
  static R forward(A... a) {
    if (resolved) return real(a...);
    resolved = true;
    *Slot = real;
    GlRecording* recording = g_recording;
    g_recording = nullptr;
    if constexpr (std::is_void_v<R>) {
      real(a...);
      settle();
      g_recording = recording;
    } else {
      R r = real(a...);
      settle();
      g_recording = recording;
      return r;
    }
  }
  static void settle() {
    if (*Slot != &call) {
      real = *Slot;
      *Slot = &call;
    }
  }
  static void install(const char* entry) {
    name = entry;
    if (*Slot == &call) return;
    real = *Slot;
    *Slot = &call;
  }
  static void remove() {
    if (*Slot == &call) *Slot = real;
  }
};

template <auto* Slot, typename R, typename... A>
void Hook<Slot, R (*)(A...)>::record(A... a) {
  if constexpr ((std::is_pointer_v<A> || ...)) {
    g_recording->refuse(name);
  } else {
    g_recording->keep(name, [a...](GlRecording::Names&) { real(a...); }, 0, {word(a)...});
  }
}

// Every entry point the OpenGL device calls (a new one goes here too, or
// the baseline leaves its calls out).
#define GL_RECORDED_ENTRIES(X)                                                                  \
  X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFragDataLocation)                \
  X(glBindFramebuffer) X(glBindRenderbuffer) X(glBindSampler) X(glBindTexture)                  \
  X(glBindVertexArray) X(glBlendColor) X(glBlendEquationSeparate) X(glBlendFuncSeparate)        \
  X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus)           \
  X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glClientWaitSync)              \
  X(glColorMask) X(glCompileShader) X(glCompressedTexImage2D) X(glCompressedTexSubImage2D)      \
  X(glCreateProgram) X(glCreateShader) X(glCullFace) X(glDeleteBuffers) X(glDeleteFramebuffers) \
  X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteSamplers) X(glDeleteShader)             \
  X(glDeleteSync) X(glDeleteTextures) X(glDeleteVertexArrays) X(glDepthFunc) X(glDepthMask)     \
  X(glDepthRange) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawBuffer)    \
  X(glDrawElementsBaseVertex) X(glEnable) X(glEnableVertexAttribArray) X(glFenceSync)           \
  X(glFinish) X(glFlush) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) X(glFrontFace)  \
  X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenSamplers) X(glGenTextures)  \
  X(glGenVertexArrays) X(glGetError) X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv)  \
  X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetString) X(glGetUniformLocation) X(glIsEnabled)  \
  X(glLinkProgram) X(glPixelStorei) X(glPointSize) X(glPolygonMode) X(glPolygonOffset)          \
  X(glProvokingVertex) X(glReadBuffer) X(glReadPixels) X(glRenderbufferStorage)                 \
  X(glSamplerParameterf) X(glSamplerParameterfv) X(glSamplerParameteri) X(glScissor)            \
  X(glShaderSource) X(glStencilFuncSeparate) X(glStencilMask) X(glStencilOpSeparate)            \
  X(glTexImage2D) X(glTexParameteri) X(glTexParameteriv) X(glTexSubImage2D) X(glUniform1f)      \
  X(glUniform1i) X(glUniform1iv) X(glUniform2f) X(glUniform3f) X(glUniform3fv) X(glUniform4f)   \
  X(glUniform4fv) X(glUniform4iv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram)   \
  X(glVertexAttribPointer) X(glViewport)

// The entry point's hook; `entry` is libepoxy's macro for its pointer.
#define GL_HOOK(entry) Hook<&entry>

template <typename T>
std::vector<T> copyOf(const T* data, size_t count) {
  return data ? std::vector<T>(data, data + count) : std::vector<T>();
}

// Its answers land in a scratch array.
template <>
void GL_HOOK(glGetIntegerv)::record(GLenum p, GLint*) {
  g_recording->keep(
      name,
      [=](GlRecording::Names&) {
        GLint values[16];
        real(p, values);
      },
      0, {p});
}

// A pixel store value, asked for while recording without being recorded.
GLint pixelStore(GLenum name) {
  GlRecording* recording = g_recording;
  g_recording = nullptr;
  GLint value = 0;
  GL_HOOK(glGetIntegerv)::call(name, &value);
  g_recording = recording;
  return value;
}

// Bytes of one pixel of `format` and `type`; 0 for a pair the device never
// sends.
size_t pixelBytes(GLenum format, GLenum type) {
  size_t channels = 0;
  switch (format) {
    case GL_RED: case GL_DEPTH_COMPONENT: channels = 1; break;
    case GL_RG: channels = 2; break;
    case GL_RGB: case GL_BGR: channels = 3; break;
    case GL_RGBA: case GL_BGRA: channels = 4; break;
    default: return 0;
  }
  switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return channels;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return 2 * channels;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return 4 * channels;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
    case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return 4;
    default: return 0;
  }
}

// Bytes an image of `width` x `height` takes under the pixel store's
// alignment and row length (`pack` for read-backs, else unpack).
size_t imageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type, bool pack) {
  const size_t pixel = pixelBytes(format, type);
  if (pixel == 0 || width <= 0 || height <= 0) return 0;
  const GLint rowLength = pixelStore(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH);
  const GLint align = pixelStore(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT);
  const size_t alignment = size_t(std::max(1, align));
  const size_t row = size_t(rowLength > 0 ? rowLength : width) * pixel;
  const size_t stride = (row + alignment - 1) / alignment * alignment;
  return stride * size_t(height - 1) + size_t(width) * pixel;
}

// The forms that copy what their pointers hand over.

template <>
void GL_HOOK(glUniform3fv)::record(GLint l, GLsizei n, const GLfloat* v) {
  auto c = copyOf(v, size_t(n) * 3);
  g_recording->keep(name, [=](GlRecording::Names&) { real(l, n, c.data()); }, c.size() * 4,
                    {word(l), word(n)}, bytesOf(c));
}
template <>
void GL_HOOK(glUniform4fv)::record(GLint l, GLsizei n, const GLfloat* v) {
  auto c = copyOf(v, size_t(n) * 4);
  g_recording->keep(name, [=](GlRecording::Names&) { real(l, n, c.data()); }, c.size() * 4,
                    {word(l), word(n)}, bytesOf(c));
}
template <>
void GL_HOOK(glUniform1iv)::record(GLint l, GLsizei n, const GLint* v) {
  auto c = copyOf(v, size_t(n));
  g_recording->keep(name, [=](GlRecording::Names&) { real(l, n, c.data()); }, c.size() * 4,
                    {word(l), word(n)}, bytesOf(c));
}
template <>
void GL_HOOK(glUniform4iv)::record(GLint l, GLsizei n, const GLint* v) {
  auto c = copyOf(v, size_t(n) * 4);
  g_recording->keep(name, [=](GlRecording::Names&) { real(l, n, c.data()); }, c.size() * 4,
                    {word(l), word(n)}, bytesOf(c));
}
template <>
void GL_HOOK(glUniformMatrix3fv)::record(GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
  auto c = copyOf(v, size_t(n) * 9);
  g_recording->keep(name, [=](GlRecording::Names&) { real(l, n, t, c.data()); }, c.size() * 4,
                    {word(l), word(n), word(t)}, bytesOf(c));
}
template <>
void GL_HOOK(glUniformMatrix4fv)::record(GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
  auto c = copyOf(v, size_t(n) * 16);
  g_recording->keep(name, [=](GlRecording::Names&) { real(l, n, t, c.data()); }, c.size() * 4,
                    {word(l), word(n), word(t)}, bytesOf(c));
}
template <>
void GL_HOOK(glSamplerParameterfv)::record(GLuint s, GLenum p, const GLfloat* v) {
  auto c = copyOf(v, p == GL_TEXTURE_BORDER_COLOR ? 4 : 1);
  g_recording->keep(name, [=](GlRecording::Names&) { real(s, p, c.data()); }, 0,
                    {word(s), word(p)}, bytesOf(c));
}
template <>
void GL_HOOK(glTexParameteriv)::record(GLenum t, GLenum p, const GLint* v) {
  auto c = copyOf(v, p == GL_TEXTURE_SWIZZLE_RGBA || p == GL_TEXTURE_BORDER_COLOR ? 4 : 1);
  g_recording->keep(name, [=](GlRecording::Names&) { real(t, p, c.data()); }, 0,
                    {word(t), word(p)}, bytesOf(c));
}
template <>
void GL_HOOK(glBufferData)::record(GLenum t, GLsizeiptr size, const void* data, GLenum usage) {
  auto c = copyOf(static_cast<const unsigned char*>(data), size_t(size));
  g_recording->keep(
      name, [=](GlRecording::Names&) { real(t, size, c.empty() ? nullptr : c.data(), usage); },
      c.size());
}
template <>
void GL_HOOK(glBufferSubData)::record(GLenum t, GLintptr at, GLsizeiptr size, const void* data) {
  auto c = copyOf(static_cast<const unsigned char*>(data), size_t(size));
  g_recording->keep(name, [=](GlRecording::Names&) { real(t, at, size, c.data()); }, c.size());
}
// The pointers of these two are offsets into the bound buffers.
template <>
void GL_HOOK(glVertexAttribPointer)::record(GLuint i, GLint n, GLenum type, GLboolean norm,
                                            GLsizei stride, const void* at) {
  g_recording->keep(name, [=](GlRecording::Names&) { real(i, n, type, norm, stride, at); }, 0,
                    {word(i), word(n), word(type), word(norm), word(stride), word(at)});
}
template <>
void GL_HOOK(glDrawElementsBaseVertex)::record(GLenum mode, GLsizei n, GLenum type,
                                               const void* at, GLint base) {
  g_recording->keep(name, [=](GlRecording::Names&) { real(mode, n, type, at, base); }, 0,
                    {word(mode), word(n), word(type), word(at), word(base)});
}
template <>
void GL_HOOK(glTexImage2D)::record(GLenum t, GLint level, GLint internal, GLsizei w, GLsizei h,
                                   GLint border, GLenum format, GLenum type, const void* data) {
  const size_t bytes = imageBytes(w, h, format, type, false);
  if (data && bytes == 0) return g_recording->refuse(name);
  auto c = copyOf(static_cast<const unsigned char*>(data), bytes);
  g_recording->keep(name,
                    [=](GlRecording::Names&) {
                      real(t, level, internal, w, h, border, format, type,
                           c.empty() ? nullptr : c.data());
                    },
                    c.size());
}
template <>
void GL_HOOK(glTexSubImage2D)::record(GLenum t, GLint level, GLint x, GLint y, GLsizei w,
                                      GLsizei h, GLenum format, GLenum type, const void* data) {
  const size_t bytes = imageBytes(w, h, format, type, false);
  if (bytes == 0) return g_recording->refuse(name);
  auto c = copyOf(static_cast<const unsigned char*>(data), bytes);
  g_recording->keep(
      name, [=](GlRecording::Names&) { real(t, level, x, y, w, h, format, type, c.data()); },
      c.size());
}
template <>
void GL_HOOK(glCompressedTexImage2D)::record(GLenum t, GLint level, GLenum internal, GLsizei w,
                                             GLsizei h, GLint border, GLsizei size,
                                             const void* data) {
  auto c = copyOf(static_cast<const unsigned char*>(data), size_t(size));
  g_recording->keep(
      name, [=](GlRecording::Names&) { real(t, level, internal, w, h, border, size, c.data()); },
      c.size());
}
template <>
void GL_HOOK(glCompressedTexSubImage2D)::record(GLenum t, GLint level, GLint x, GLint y,
                                                GLsizei w, GLsizei h, GLenum format,
                                                GLsizei size, const void* data) {
  auto c = copyOf(static_cast<const unsigned char*>(data), size_t(size));
  g_recording->keep(
      name, [=](GlRecording::Names&) { real(t, level, x, y, w, h, format, size, c.data()); },
      c.size());
}
// Read-backs land in the replay's scratch bytes.
template <>
void GL_HOOK(glReadPixels)::record(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                   GLenum type, void*) {
  const size_t bytes = imageBytes(w, h, format, type, true);
  if (bytes == 0) return g_recording->refuse(name);
  g_recording->keep(name, [=](GlRecording::Names& names) {
    if (names.scratch.size() < bytes) names.scratch.resize(bytes);
    real(x, y, w, h, format, type, names.scratch.data());
  });
}
// Framebuffers made within the recording are made again by the replay;
// one made before it is never deleted by a replay.
template <>
void GL_HOOK(glGenFramebuffers)::call(GLsizei n, GLuint* out) {
  forward(n, out);
  if (!g_recording) return;
  auto recorded = copyOf(out, size_t(n));
  g_recording->keep(
      name,
      [=](GlRecording::Names& names) {
        std::vector<GLuint> made(recorded.size());
        real(n, made.data());
        for (size_t i = 0; i < made.size(); ++i) names.framebuffers[recorded[i]] = made[i];
      },
      0, {word(n)}, bytesOf(recorded));
}
template <>
void GL_HOOK(glDeleteFramebuffers)::record(GLsizei n, const GLuint* list) {
  auto recorded = copyOf(list, size_t(n));
  g_recording->keep(
      name,
      [=](GlRecording::Names& names) {
        std::vector<GLuint> made;
        for (GLuint r : recorded) {
          auto it = names.framebuffers.find(r);
          if (it == names.framebuffers.end()) continue;
          made.push_back(it->second);
          names.framebuffers.erase(it);
        }
        if (!made.empty()) real(GLsizei(made.size()), made.data());
      },
      0, {word(n)}, bytesOf(recorded));
}
template <>
void GL_HOOK(glBindFramebuffer)::record(GLenum t, GLuint f) {
  g_recording->keep(
      name,
      [=](GlRecording::Names& names) {
        auto it = names.framebuffers.find(f);
        real(t, it == names.framebuffers.end() ? f : it->second);
      },
      0, {word(t), word(f)});
}
template <>
GLsync GL_HOOK(glFenceSync)::call(GLenum condition, GLbitfield flags) {
  GLsync made = forward(condition, flags);
  if (g_recording) {
    g_recording->keep(name, [=](GlRecording::Names& names) {
      names.fences[made] = real(condition, flags);
    });
  }
  return made;
}
template <>
void GL_HOOK(glClientWaitSync)::record(GLsync fence, GLbitfield flags, GLuint64 timeout) {
  g_recording->keep(name, [=](GlRecording::Names& names) {
    real(static_cast<GLsync>(names.fence(fence)), flags, timeout);
  });
}
template <>
void GL_HOOK(glDeleteSync)::record(GLsync fence) {
  g_recording->keep(name, [=](GlRecording::Names& names) {
    real(static_cast<GLsync>(names.fence(fence)));
    names.fences.erase(fence);
  });
}

void installHooks() {
#define GL_INSTALL(entry) GL_HOOK(entry)::install(#entry);
  GL_RECORDED_ENTRIES(GL_INSTALL)
#undef GL_INSTALL
}

void removeHooks() {
#define GL_REMOVE(entry) GL_HOOK(entry)::remove();
  GL_RECORDED_ENTRIES(GL_REMOVE)
#undef GL_REMOVE
}

}  // namespace

void* GlRecording::Names::fence(void* recorded) {
  auto it = fences.find(recorded);
  if (it != fences.end()) return it->second;
  // A fence of the frames before: the oldest of the earlier replays' ones,
  // with as many standing as the recorded code keeps.
  while (earlier.size() < standing) {
    earlier.push_back(GL_HOOK(glFenceSync)::real(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  }
  void* stand = earlier.empty() ? nullptr : earlier.front();
  if (!earlier.empty()) earlier.pop_front();
  fences[recorded] = stand;
  return stand;
}

GlRecording::GlRecording() : m_names(new Names()) {}

GlRecording::~GlRecording() {
  stop();
  for (void* f : m_names->earlier) GL_HOOK(glDeleteSync)::real(static_cast<GLsync>(f));
}

void GlRecording::start() {
  stop();
  m_calls.clear();
  m_unreplayable.clear();
  m_dataBytes = 0;
  installHooks();
  g_recording = this;
}

void GlRecording::stop() {
  if (g_recording != this) return;
  g_recording = nullptr;
  removeHooks();
}

void GlRecording::replay(size_t standingFences) {
  Names& names = *m_names;
  names.standing = standingFences;
  for (const Call& c : m_calls) c.step(names);
  // The fences still standing serve the next replays, as a frame's serve
  // the frames after it.
  for (const auto& f : names.fences) {
    if (f.second) names.earlier.push_back(f.second);
  }
  names.fences.clear();
  while (names.earlier.size() > std::max<size_t>(standingFences, 1)) {
    GL_HOOK(glDeleteSync)::real(static_cast<GLsync>(names.earlier.front()));
    names.earlier.pop_front();
  }
  names.framebuffers.clear();
}

size_t GlRecording::count(const std::string& name) const {
  return size_t(std::count_if(m_calls.begin(), m_calls.end(),
                              [&](const Call& c) { return name == c.name; }));
}

std::vector<std::string> GlRecording::names() const {
  std::vector<std::string> out;
  out.reserve(m_calls.size());
  for (const Call& c : m_calls) out.emplace_back(c.name);
  return out;
}

std::unique_ptr<GlRecording> GlRecording::withoutRedundantCalls() const {
  // The first pass finds the state the recording ends in, which is where
  // the second one starts.
  GlStateModel model;
  auto apply = [&](const Call& c) {
    if (!c.refused) return model.apply(c.name, c.args, c.data);
    model.forgetAll();
    return true;
  };
  for (const Call& c : m_calls) apply(c);
  std::unique_ptr<GlRecording> out(new GlRecording());
  out->m_unreplayable = m_unreplayable;
  for (const Call& c : m_calls) {
    if (!apply(c)) continue;
    out->m_calls.push_back(c);
    out->m_dataBytes += c.bytes;
  }
  return out;
}

void GlRecording::keep(const char* name, Step step, size_t bytes, std::vector<uint64_t> args,
                       std::vector<uint8_t> data) {
  m_calls.push_back(Call{name, std::move(step), bytes, std::move(args), std::move(data)});
  m_dataBytes += bytes;
}

void GlRecording::refuse(const char* name) {
  m_calls.push_back(Call{name, [](Names&) {}, 0, {}, {}, true});
  if (std::find(m_unreplayable.begin(), m_unreplayable.end(), name) == m_unreplayable.end()) {
    m_unreplayable.emplace_back(name);
  }
}
