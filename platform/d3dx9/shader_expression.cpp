// The #if expression evaluator of the shader preprocessor: operatorPrecedence
// climbing over a token list, with wrapping arithmetic so that no input
// overflows, and a nesting bound so that no input recurses without end.
#include "platform/d3dx9/shader_expression.h"

#include <cctype>
#include <climits>
#include <vector>

namespace platform {

namespace {

constexpr int kDeepestExpression = 64;

struct ExpressionToken {
  bool number;
  long long value;
  std::string op;
};

bool tokenizeExpression(const std::string& s, std::vector<ExpressionToken>& out, std::string& why) {
  static const char* const kOps[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                     "+",  "-",  "*",  "/",  "%",  "<",  ">",  "!",
                                     "~",  "&",  "^",  "|",  "?",  ":",  "(",  ")"};
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isdigit(c)) {
      unsigned long long v = 0;
      int base = 10;
      if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
      } else if (s[i] == '0') {
        base = 8;
      }
      const size_t start = i;
      for (; i < s.size(); ++i) {
        const int ch = std::tolower(static_cast<unsigned char>(s[i]));
        int d = std::isdigit(ch) ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : 99;
        if (d >= base) break;
        v = v * unsigned(base) + unsigned(d);
      }
      if (base == 16 && i == start) {
        why = "bad number in #if";
        return false;
      }
      while (i < s.size() && (s[i] == 'u' || s[i] == 'U' || s[i] == 'l' || s[i] == 'L')) ++i;
      if (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
        why = "bad number in #if";
        return false;
      }
      out.push_back({true, static_cast<long long>(v), ""});
    } else if (std::isalpha(c) || c == '_') {
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      out.push_back({true, 0, ""});  // a name no macro defines counts as 0
    } else {
      bool found = false;
      for (const char* op : kOps) {
        const std::string o = op;
        if (s.compare(i, o.size(), o) == 0) {
          out.push_back({false, 0, o});
          i += o.size();
          found = true;
          break;
        }
      }
      if (!found) {
        why = std::string("unexpected '") + s[i] + "' in #if";
        return false;
      }
    }
  }
  return true;
}

int operatorPrecedence(const std::string& op) {
  if (op == "*" || op == "/" || op == "%") return 10;
  if (op == "+" || op == "-") return 9;
  if (op == "<<" || op == ">>") return 8;
  if (op == "<" || op == "<=" || op == ">" || op == ">=") return 7;
  if (op == "==" || op == "!=") return 6;
  if (op == "&") return 5;
  if (op == "^") return 4;
  if (op == "|") return 3;
  if (op == "&&") return 2;
  if (op == "||") return 1;
  return -1;
}

class ExpressionParser {
 public:
  ExpressionParser(const std::vector<ExpressionToken>& tokens, std::string& why)
      : m_t(tokens), m_why(why) {}

  bool whole(long long& v) {
    if (!conditional(v, 0)) return false;
    if (m_at != m_t.size()) return fail("unexpected token in #if");
    return true;
  }

 private:
  bool fail(const char* what) {
    m_why = what;
    return false;
  }
  bool isOp(const char* op) const {
    return m_at < m_t.size() && !m_t[m_at].number && m_t[m_at].op == op;
  }

  bool conditional(long long& v, int depth) {
    if (depth > kDeepestExpression) return fail("#if expression nested too deep");
    if (!binary(v, 1, depth)) return false;
    if (!isOp("?")) return true;
    ++m_at;
    long long a = 0, b = 0;
    if (!conditional(a, depth + 1)) return false;
    if (!isOp(":")) return fail("missing : in #if");
    ++m_at;
    if (!conditional(b, depth + 1)) return false;
    v = v ? a : b;
    return true;
  }

  bool binary(long long& v, int least, int depth) {
    if (!unary(v, depth)) return false;
    while (m_at < m_t.size() && !m_t[m_at].number) {
      const std::string op = m_t[m_at].op;
      const int p = operatorPrecedence(op);
      if (p < least) break;
      ++m_at;
      long long r = 0;
      if (!binary(r, p + 1, depth + 1)) return false;
      const unsigned long long a = static_cast<unsigned long long>(v);
      const unsigned long long b = static_cast<unsigned long long>(r);
      if (op == "*")
        v = static_cast<long long>(a * b);
      else if (op == "/" || op == "%") {
        if (r == 0) return fail("division by zero in #if");
        if (v == LLONG_MIN && r == -1)
          v = op == "/" ? LLONG_MIN : 0;
        else
          v = op == "/" ? v / r : v % r;
      } else if (op == "+")
        v = static_cast<long long>(a + b);
      else if (op == "-")
        v = static_cast<long long>(a - b);
      else if (op == "<<")
        v = static_cast<long long>(a << (b & 63u));
      else if (op == ">>")
        v = v >> (b & 63u);
      else if (op == "<")
        v = v < r;
      else if (op == "<=")
        v = v <= r;
      else if (op == ">")
        v = v > r;
      else if (op == ">=")
        v = v >= r;
      else if (op == "==")
        v = v == r;
      else if (op == "!=")
        v = v != r;
      else if (op == "&")
        v = v & r;
      else if (op == "^")
        v = v ^ r;
      else if (op == "|")
        v = v | r;
      else if (op == "&&")
        v = v && r;
      else
        v = v || r;
    }
    return true;
  }

  bool unary(long long& v, int depth) {
    if (depth > kDeepestExpression) return fail("#if expression nested too deep");
    if (m_at >= m_t.size()) return fail("#if expression ends early");
    const ExpressionToken& t = m_t[m_at++];
    if (t.number) {
      v = t.value;
      return true;
    }
    if (t.op == "(") {
      if (!conditional(v, depth + 1)) return false;
      if (!isOp(")")) return fail("missing ) in #if");
      ++m_at;
      return true;
    }
    if (t.op == "-" || t.op == "+" || t.op == "!" || t.op == "~") {
      if (!unary(v, depth + 1)) return false;
      if (t.op == "-") v = static_cast<long long>(0ull - static_cast<unsigned long long>(v));
      if (t.op == "!") v = !v;
      if (t.op == "~") v = ~v;
      return true;
    }
    return fail("unexpected operator in #if");
  }

  const std::vector<ExpressionToken>& m_t;
  std::string& m_why;
  size_t m_at = 0;
};

}  // namespace

bool evaluateShaderExpression(const std::string& text, long long& value, std::string& why) {
  std::vector<ExpressionToken> tokens;
  if (!tokenizeExpression(text, tokens, why)) return false;
  if (tokens.empty()) {
    why = "#if needs an expression";
    return false;
  }
  ExpressionParser parser(tokens, why);
  return parser.whole(value);
}

}  // namespace platform
