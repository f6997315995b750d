#include "script/script_errors.h"

#include <cstdio>
#include <cstring>

#include "core/path_parts.h"
#include "core/text_format.h"
#include "script/script_engine.h"

extern "C" {
#include <lua.h>
}

namespace {

constexpr size_t kPieceMax = 127;    // each piece of a call stack
constexpr size_t kStackPieceMax = 1023;  // pieces of the stack that the reporters log
constexpr size_t kReportMax = 8095;  // a reporter's formatted text

// The last component of a chunk's source name, split as a path.
std::string lastPathComponent(const char* source) {
  PathParts parts(source ? source : "");
  return parts.empty() ? std::string() : parts.last();
}

std::string buildCallStack(lua_State* state, size_t pieceMax) {
  std::string text;
  if (!state) return text;
  bool scriptSeen = false;
  lua_Debug ar;
  for (int level = 0;; ++level) {
    std::memset(&ar, 0, sizeof ar);
    if (!lua_getstack(state, level, &ar)) break;
    lua_getinfo(state, "Sln", &ar);
    std::string piece;
    if (ar.what && std::strcmp(ar.what, "C") == 0) {
      if (level > 0 && scriptSeen) break;
      piece = formatText(pieceMax, "[%s]", ar.name ? ar.name : "(null)");
    } else {
      piece = formatText(pieceMax, "%i:%s->", ar.currentline, lastPathComponent(ar.source).c_str());
      scriptSeen = true;
    }
    text.insert(0, piece);
  }
  return text;
}

void reportV(bool asError, const char* format, va_list args) {
  std::string text = formatBounded(kReportMax, format, args);
  if (g_scriptEngine && g_scriptEngine->state()) {
    logScriptCallStack(text.c_str(), asError);
  } else if (asError) {
    logError("%s", text.c_str());
  } else {
    logInfo("%s", text.c_str());
  }
}

}  // namespace

std::string scriptCallStack(lua_State* state) { return buildCallStack(state, kPieceMax); }

int luaErrorHandler(lua_State* state) {
  const char* raw = lua_tostring(state, 1);
  std::string message = raw ? raw : "";
  std::string stack = buildCallStack(state, kPieceMax);
  lua_Debug ar;
  std::memset(&ar, 0, sizeof ar);
  if (lua_getstack(state, 1, &ar)) {
    lua_getinfo(state, "Sln", &ar);
    if (ar.what && std::strcmp(ar.what, "tail") == 0) return 1;  // the message as it came
  }
  std::string text = message + " <-- " + stack;
  logScriptError("%s", text.c_str());
  lua_pushlstring(state, text.data(), text.size());
  return 1;
}

void logScriptCallStack(const char* text, bool asError) {
  if (text && *text) {
    if (asError) logScriptError("%s", text);
    else logScript("%s", text);
  }
  lua_State* state = g_scriptEngine ? g_scriptEngine->state() : nullptr;
  logInfo("<<callstack>>%s", buildCallStack(state, kStackPieceMax).c_str());
}

bool reportScriptError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportV(true, format, args);
  va_end(args);
  return false;
}

void reportScriptMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportV(false, format, args);
  va_end(args);
}
