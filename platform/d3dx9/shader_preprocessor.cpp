// The shader preprocessor: comment removal and line joining, the
// directives and macro expansion. #if expressions are evaluated in
// shader_expression.cpp.
#include "platform/d3dx9/shader_preprocessor.h"

#include <cctype>
#include <map>
#include <set>

#include "platform/d3dx9/shader_expression.h"

namespace platform {

namespace {

constexpr int kDeepestExpansion = 32;
constexpr size_t kLongestExpansion = size_t(1) << 16;
constexpr int kDeepestInclude = 8;
constexpr size_t kMostConditionals = 64;

bool macroNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool macroNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string trimSpace(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

struct PreprocessorMacro {
  bool function = false;
  std::vector<std::string> parameters;
  std::string body;
};

struct PreprocessorConditional {
  bool parentActive;
  bool taken;   // a branch of this #if was taken
  bool active;  // the current branch is taken
  bool seenElse;
  int line;  // of the #if
};

// Lines with comments removed and continuations joined, each with the
// number of its first physical line.
std::vector<std::pair<int, std::string>> preprocessorLines(const char* text, size_t length) {
  std::vector<std::pair<int, std::string>> lines;
  std::string current;
  int line = 1, first = 1;
  bool block = false, lineComment = false;
  for (size_t i = 0; i <= length; ++i) {
    const char c = i < length ? text[i] : '\n';
    if (c == '\n') {
      if (block) {
        ++line;
        continue;
      }
      lineComment = false;
      if (!current.empty() && current.back() == '\r') current.pop_back();
      if (!current.empty() && current.back() == '\\') {
        current.pop_back();
        ++line;
        continue;
      }
      lines.emplace_back(first, current);
      current.clear();
      first = ++line;
      continue;
    }
    if (lineComment) continue;
    if (block) {
      if (c == '*' && i + 1 < length && text[i + 1] == '/') {
        block = false;
        ++i;
        current += ' ';
      }
      continue;
    }
    if (c == '/' && i + 1 < length && text[i + 1] == '*') {
      block = true;
      ++i;
    } else if ((c == '/' && i + 1 < length && text[i + 1] == '/') || c == ';') {
      lineComment = true;
    } else {
      current += c == '\t' || c == '\0' ? ' ' : c;
    }
  }
  return lines;
}

class ShaderPreprocessor {
 public:
  ShaderPreprocessor(ID3DXInclude* include, std::vector<ShaderSourceLine>& out, std::string& errors)
      : m_include(include), m_out(out), m_errors(errors) {}

  void define(const std::string& name, const std::string& body) {
    PreprocessorMacro m;
    m.body = body;
    m_macros[name] = m;
  }
  void run(const std::string& file, const char* text, size_t length, int depth);
  bool failed() const { return m_failed; }
  void error(const std::string& file, int line, const std::string& what) {
    m_errors += shaderSourcePlace(file, line) + ": error: " + what + "\n";
    m_failed = true;
  }

 private:
  void directive(const std::string& file, int line, const std::string& text, int depth);
  void defineDirective(const std::string& file, int line, const std::string& rest);
  void includeDirective(const std::string& file, int line, const std::string& rest, int depth);
  bool active() const { return m_conditionals.empty() || m_conditionals.back().active; }
  bool expand(const std::string& in, std::set<std::string>& disabled, int depth, std::string& out,
              std::string& why) const;
  bool evaluate(const std::string& expression, long long& value, std::string& why) const;

  ID3DXInclude* m_include;
  std::vector<ShaderSourceLine>& m_out;
  std::string& m_errors;
  std::map<std::string, PreprocessorMacro> m_macros;
  std::vector<PreprocessorConditional> m_conditionals;
  // The names of the files being included, outermost first.
  std::vector<std::string> m_including;
  bool m_failed = false;
};

void ShaderPreprocessor::run(const std::string& file, const char* text, size_t length, int depth) {
  const size_t outer = m_conditionals.size();
  const std::vector<std::pair<int, std::string>> lines = preprocessorLines(text, length);
  for (const auto& [line, raw] : lines) {
    const std::string t = trimSpace(raw);
    if (!t.empty() && t[0] == '#') {
      directive(file, line, trimSpace(t.substr(1)), depth);
      continue;
    }
    if (!active() || t.empty()) continue;
    std::set<std::string> disabled;
    std::string expanded, why;
    if (!expand(t, disabled, 0, expanded, why)) {
      error(file, line, why);
      continue;
    }
    m_out.push_back({file, line, expanded});
  }
  if (m_conditionals.size() > outer) {
    error(file, m_conditionals[outer].line, "#if without #endif");
    m_conditionals.resize(outer);
  }
}

void ShaderPreprocessor::directive(const std::string& file, int line, const std::string& text,
                                   int depth) {
  size_t n = 0;
  while (n < text.size() && macroNameChar(text[n])) ++n;
  const std::string name = text.substr(0, n);
  const std::string rest = trimSpace(text.substr(n));
  if (name == "if" || name == "ifdef" || name == "ifndef") {
    if (m_conditionals.size() >= kMostConditionals) return error(file, line, "#if nested too deep");
    const bool parent = active();
    bool value = false;
    if (parent) {
      if (name == "if") {
        long long v = 0;
        std::string why;
        if (!evaluate(rest, v, why)) error(file, line, why);
        value = v != 0;
      } else {
        if (rest.empty() || !macroNameStart(rest[0]))
          error(file, line, "#" + name + " needs a name");
        value = m_macros.count(rest) != 0;
        if (name == "ifndef") value = !value;
      }
    }
    m_conditionals.push_back({parent, parent && value, parent && value, false, line});
    return;
  }
  if (name == "elif" || name == "else" || name == "endif") {
    if (m_conditionals.empty()) return error(file, line, "#" + name + " without #if");
    PreprocessorConditional& c = m_conditionals.back();
    if (name == "endif") {
      m_conditionals.pop_back();
      return;
    }
    if (c.seenElse) return error(file, line, "#" + name + " after #else");
    if (name == "else") {
      c.seenElse = true;
      c.active = c.parentActive && !c.taken;
      c.taken = c.taken || c.active;
      return;
    }
    bool value = false;
    if (c.parentActive && !c.taken) {
      long long v = 0;
      std::string why;
      if (!evaluate(rest, v, why)) error(file, line, why);
      value = v != 0;
    }
    c.active = value;
    c.taken = c.taken || value;
    return;
  }
  if (!active()) return;
  if (name.empty() && rest.empty()) return;
  if (name == "define") return defineDirective(file, line, rest);
  if (name == "undef") {
    m_macros.erase(rest);
    return;
  }
  if (name == "include") return includeDirective(file, line, rest, depth);
  if (name == "error") return error(file, line, "#error " + rest);
  if (name == "pragma" || name == "line") return;
  error(file, line, "unknown directive #" + name);
}

void ShaderPreprocessor::defineDirective(const std::string& file, int line,
                                         const std::string& rest) {
  size_t n = 0;
  while (n < rest.size() && macroNameChar(rest[n])) ++n;
  if (n == 0 || !macroNameStart(rest[0])) return error(file, line, "#define needs a name");
  const std::string name = rest.substr(0, n);
  PreprocessorMacro m;
  if (n < rest.size() && rest[n] == '(') {
    m.function = true;
    const size_t close = rest.find(')', n);
    if (close == std::string::npos) return error(file, line, "#define " + name + ": missing )");
    std::string list = rest.substr(n + 1, close - n - 1);
    size_t start = 0;
    while (!trimSpace(list).empty()) {
      const size_t comma = list.find(',', start);
      const std::string p =
          trimSpace(list.substr(start, comma == std::string::npos ? comma : comma - start));
      if (p.empty() || !macroNameStart(p[0])) {
        return error(file, line, "#define " + name + ": bad parameter list");
      }
      m.parameters.push_back(p);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    m.body = trimSpace(rest.substr(close + 1));
  } else {
    m.body = trimSpace(rest.substr(n));
  }
  m_macros[name] = m;
}

void ShaderPreprocessor::includeDirective(const std::string& file, int line,
                                          const std::string& rest, int depth) {
  if (rest.size() < 2 ||
      !((rest[0] == '"' && rest.back() == '"') || (rest[0] == '<' && rest.back() == '>'))) {
    return error(file, line, "#include needs a \"name\" or <name>");
  }
  const std::string name = rest.substr(1, rest.size() - 2);
  if (!m_include) return error(file, line, "#include \"" + name + "\" with no include handler");
  for (const std::string& open : m_including) {
    if (open == name) return error(file, line, "#include \"" + name + "\" includes itself");
  }
  if (depth >= kDeepestInclude) return error(file, line, "#include nested too deep");
  const void* data = nullptr;
  uint32_t bytes = 0;
  const D3DXINCLUDE_TYPE type = rest[0] == '<' ? D3DXINC_SYSTEM : D3DXINC_LOCAL;
  if (m_include->Open(type, name.c_str(), nullptr, &data, &bytes) != D3D_OK || !data) {
    return error(file, line, "cannot open #include \"" + name + "\"");
  }
  m_including.push_back(name);
  run(name, static_cast<const char*>(data), bytes, depth + 1);
  m_including.pop_back();
  m_include->Close(data);
}

bool ShaderPreprocessor::expand(const std::string& in, std::set<std::string>& disabled, int depth,
                                std::string& out, std::string& why) const {
  if (depth > kDeepestExpansion) {
    why = "macro expansion nested too deep";
    return false;
  }
  size_t i = 0;
  while (i < in.size()) {
    if (out.size() > kLongestExpansion) {
      why = "macro expansion too long";
      return false;
    }
    const char c = in[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // A number runs on through letters and points ("1.5e3", "0x1F").
      while (i < in.size() && (macroNameChar(in[i]) || in[i] == '.')) out += in[i++];
      continue;
    }
    if (!macroNameStart(c)) {
      out += c;
      ++i;
      continue;
    }
    size_t e = i;
    while (e < in.size() && macroNameChar(in[e])) ++e;
    const std::string name = in.substr(i, e - i);
    i = e;
    const auto found = m_macros.find(name);
    if (found == m_macros.end() || disabled.count(name)) {
      out += name;
      continue;
    }
    const PreprocessorMacro& m = found->second;
    std::string body = m.body;
    if (m.function) {
      size_t p = i;
      while (p < in.size() && in[p] == ' ') ++p;
      if (p >= in.size() || in[p] != '(') {
        out += name;
        continue;
      }
      std::vector<std::string> args(1);
      int level = 0;
      for (++p; p < in.size(); ++p) {
        const char a = in[p];
        if (a == '(') ++level;
        if (a == ')' && level-- == 0) break;
        if (a == ',' && level == 0) {
          args.emplace_back();
        } else {
          args.back() += a;
        }
      }
      if (p >= in.size()) {
        why = "missing ) after the arguments of " + name;
        return false;
      }
      i = p + 1;
      if (args.size() == 1 && trimSpace(args[0]).empty() && m.parameters.empty()) args.clear();
      if (args.size() != m.parameters.size()) {
        why = name + " takes " + std::to_string(m.parameters.size()) + " arguments";
        return false;
      }
      std::string substituted;
      for (size_t b = 0; b < m.body.size();) {
        if (!macroNameStart(m.body[b])) {
          substituted += m.body[b++];
          continue;
        }
        size_t be = b;
        while (be < m.body.size() && macroNameChar(m.body[be])) ++be;
        const std::string word = m.body.substr(b, be - b);
        size_t k = 0;
        while (k < m.parameters.size() && m.parameters[k] != word) ++k;
        substituted += k < m.parameters.size() ? trimSpace(args[k]) : word;
        b = be;
        if (substituted.size() > kLongestExpansion) {
          why = "macro expansion too long";
          return false;
        }
      }
      body = substituted;
    }
    disabled.insert(name);
    const bool ok = expand(body, disabled, depth + 1, out, why);
    disabled.erase(name);
    if (!ok) return false;
  }
  return true;
}

bool ShaderPreprocessor::evaluate(const std::string& expression, long long& value,
                                  std::string& why) const {
  // defined X and defined(X) are answered before any expansion.
  std::string resolved;
  for (size_t i = 0; i < expression.size();) {
    if (macroNameStart(expression[i])) {
      size_t e = i;
      while (e < expression.size() && macroNameChar(expression[e])) ++e;
      const std::string word = expression.substr(i, e - i);
      if (word != "defined") {
        resolved += word;
        i = e;
        continue;
      }
      size_t p = e;
      while (p < expression.size() && expression[p] == ' ') ++p;
      const bool paren = p < expression.size() && expression[p] == '(';
      if (paren) ++p;
      while (p < expression.size() && expression[p] == ' ') ++p;
      size_t ne = p;
      while (ne < expression.size() && macroNameChar(expression[ne])) ++ne;
      if (ne == p) {
        why = "defined needs a name";
        return false;
      }
      const std::string name = expression.substr(p, ne - p);
      while (ne < expression.size() && expression[ne] == ' ') ++ne;
      if (paren) {
        if (ne >= expression.size() || expression[ne] != ')') {
          why = "missing ) after defined(" + name;
          return false;
        }
        ++ne;
      }
      resolved += m_macros.count(name) ? " 1 " : " 0 ";
      i = ne;
    } else {
      resolved += expression[i++];
    }
  }
  std::set<std::string> disabled;
  std::string expanded;
  if (!expand(resolved, disabled, 0, expanded, why)) return false;
  return evaluateShaderExpression(expanded, value, why);
}

}  // namespace

std::string shaderSourcePlace(const std::string& file, int line) {
  return file + "(" + std::to_string(line) + ")";
}

bool preprocessShader(const char* source, size_t length, const D3DXMACRO* defines,
                      ID3DXInclude* include, std::vector<ShaderSourceLine>& out,
                      std::string& errors) {
  ShaderPreprocessor p(include, out, errors);
  for (const D3DXMACRO* d = defines; d && d->Name; ++d) {
    const std::string name = d->Name;
    bool good = !name.empty() && macroNameStart(name[0]);
    for (char c : name) good = good && macroNameChar(c);
    if (!good) {
      p.error("", 0, "bad macro name \"" + name + "\"");
      continue;
    }
    // A definition without text defines the name as 1, as a command line does.
    p.define(name, d->Definition ? trimSpace(d->Definition) : "1");
  }
  p.run("", source ? source : "", source ? length : 0, 0);
  return !p.failed();
}

}  // namespace platform
