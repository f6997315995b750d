#include "render/shader_define_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void ShaderDefineList::add(const char* name, const char* format, ...) {
  if (!format) {
    add(name);
    return;
  }
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (written < 0) buffer[0] = 0;
  m_defines.push_back({name, std::string(buffer), true});
}

std::string ShaderDefineList::line(const ShaderDefine& define) {
  std::string text = "#define ";
  text += define.name ? define.name : "";
  if (define.hasValue) {
    text += ' ';
    text += define.value;
  }
  return text;
}

void ShaderDefineList::log() const {
  for (const ShaderDefine& define : m_defines) {
    if (define.hasValue) {
      logInfo("#define %s %s", define.name, define.value.c_str());
    } else {
      logInfo("#define %s", define.name);
    }
  }
}

const ShaderDefine* ShaderDefineList::find(const char* name) const {
  for (const ShaderDefine& define : m_defines) {
    if (define.name && name && std::strcmp(define.name, name) == 0) return &define;
  }
  return nullptr;
}
