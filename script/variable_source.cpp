/*
 * Builds a variable tree from readable text, one line at a time. Each line is cut into tokens, and
 * the first of them, together with whether a table is open, decides if it is an assignment, the
 * start or end of a table, or a table row. Assignments and table starts create their cells by
 * path, while rows append one cell to each column. Text is converted from UTF-8 when it is stored.
 * The first fault stops the reading and leaves its line and reason for the caller.
 */
#include "script/variable_source.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "platform/text.h"
#include "script/script_variable.h"

namespace {

// The quoted flag keeps texts apart from words of the same spelling: "true" in quotes is a string,
// bare true a boolean. The same flag stops a quoted name from acting as a keyword.
struct Token {
  std::string text;
  bool quoted = false;
  bool wide = false;
};

// Good for one read: the line count and the set of assigned paths are not reset. The tree is held
// by reference and must outlive the reader.
class SourceReader {
 public:
  SourceReader(const std::string& label, ScriptVariable& root) : m_label(label), m_root(root) {}

  bool read(const std::string& text);
  const std::string& error() const { return m_error; }

 private:
  // Returns false so that callers can record the reason and leave in one statement. The line
  // number is that of the line being read, counted from 1.
  bool fail(const std::string& why) {
    m_error = m_label + ":" + std::to_string(m_line) + ": " + why;
    return false;
  }
  bool tokenize(const std::string& line, std::vector<Token>& out);
  bool setValue(ScriptVariable& cell, const Token& token);
  ScriptVariable* cellAt(const std::string& utf8Path);
  bool assign(const std::string& path, const Token& value);
  bool beginTable(const std::vector<Token>& tokens);
  bool tableRow(const std::vector<Token>& tokens);

  std::string m_label;
  ScriptVariable& m_root;
  std::string m_error;
  int m_line = 0;
  std::set<std::string> m_assigned;
  // The open table block, if any.
  std::string m_tablePath;
  ScriptVariable* m_table = nullptr;  // stays put: only its columns grow meanwhile
  std::vector<std::string> m_columns;
  std::set<std::string> m_rows;
};

bool SourceReader::tokenize(const std::string& line, std::vector<Token>& out) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A comment starts only where a token could: in a#b the sign belongs to the word, and inside
    // quotes it is text.
    if (c == '#') break;
    Token token;
    if (c == '"' || (c == 'L' && i + 1 < line.size() && line[i + 1] == '"')) {
      token.quoted = true;
      token.wide = c == 'L';
      i += token.wide ? 2 : 1;
      bool closed = false;
      while (i < line.size()) {
        char t = line[i++];
        if (t == '"') {
          closed = true;
          break;
        }
        // A backslash that ends the line has nothing to escape and is kept as a character, but the
        // text is then unclosed and the line fails.
        if (t == '\\' && i < line.size()) {
          char e = line[i++];
          switch (e) {
            case 'n': token.text += '\n'; break;
            case 'r': token.text += '\r'; break;
            case 't': token.text += '\t'; break;
            case '"':
            case '\\': token.text += e; break;
            default: return fail(std::string("unknown escape \\") + e);
          }
          continue;
        }
        token.text += t;
      }
      if (!closed) return fail("text without its closing quote");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        token.text += line[i++];
      }
    }
    out.push_back(token);
  }
  return true;
}

bool SourceReader::setValue(ScriptVariable& cell, const Token& token) {
  if (token.quoted) {
    if (token.wide) cell.setWStringFrom(platform::utf8ToWide(token.text));
    else cell.setString(platform::utf8ToAnsi(token.text));
    return true;
  }
  const std::string& t = token.text;
  if (t == "true" || t == "false") {
    cell.setBool(t == "true");
  } else if (t == "empty") {
    cell.freeValue();
    cell.setType(SV_EMPTY);
  } else if (t == "[]") {
    cell.freeValue();
    cell.setType(SV_ARRAY);
  } else {
    char* end = nullptr;
    double number = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
    // The number must use up the whole word, so 12x is refused. The empty test comes first because
    // end is still null in that case.
    if (t.empty() || *end != '\0') return fail("not a value: " + t);
    cell.setNumber(float(number));
  }
  return true;
}

ScriptVariable* SourceReader::cellAt(const std::string& utf8Path) {
  std::string path = platform::utf8ToAnsi(utf8Path);
  if (path.empty() || path.front() == '.' || path.back() == '.' ||
      path.find("..") != std::string::npos) {
    fail("invalid path [" + utf8Path + "]");
    return nullptr;
  }
  // The whole path is made before the walk below, which relies on findChild finding each step.
  ScriptVariable::createPath(&m_root, path.c_str());
  // Element names that are numbers carry them as ids.
  ScriptVariable* cell = &m_root;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    cell = cell->findChild(name);
    // Up to nine digits without a leading zero count as an id, so the value fits an int for atoi.
    // In "list.10.hp" the middle cell gets id 10, while "010" and "0" stay plain names.
    if (name.find_first_not_of("0123456789") == std::string::npos && name[0] != '0' &&
        name.size() < 10) {
      cell->setId(std::atoi(name.c_str()));
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return cell;
}

bool SourceReader::assign(const std::string& path, const Token& value) {
  if (!m_assigned.insert(path).second) return fail("[" + path + "] is set twice");
  ScriptVariable* cell = cellAt(path);
  return cell && setValue(*cell, value);
}

bool SourceReader::beginTable(const std::vector<Token>& tokens) {
  if (tokens.size() < 3) return fail("a table needs a path and at least one column");
  m_tablePath = tokens[1].text;
  if (!m_assigned.insert(m_tablePath).second) return fail("[" + m_tablePath + "] is set twice");
  ScriptVariable* table = cellAt(m_tablePath);
  if (!table) return false;
  // Columns must start at position 0, because tableRow reaches them by position: column i is child
  // i of the table.
  if (table->childCount()) return fail("table [" + m_tablePath + "] already has cells");
  m_table = table;
  table->setType(SV_2D_ARRAY);
  m_columns.clear();
  m_rows.clear();
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (tokens[i].quoted) return fail("a column name is not a text");
    std::string name = platform::utf8ToAnsi(tokens[i].text);
    if (name.find('.') != std::string::npos || table->findChild(name)) {
      return fail("invalid or repeated column [" + tokens[i].text + "]");
    }
    table->appendChild(name.c_str(), 0).setType(SV_ARRAY);
    m_columns.push_back(name);
  }
  return true;
}

// With columns a and b, the line "r1 5 7" appends r1 to both, holding 5 and 7. Since each row
// fills all columns, they keep the same rows in the same order, which rowCount and findRow depend
// on.
bool SourceReader::tableRow(const std::vector<Token>& tokens) {
  if (tokens.size() != m_columns.size() + 1) {
    return fail("row [" + tokens[0].text + "] needs " + std::to_string(m_columns.size()) +
                " values");
  }
  std::string row = platform::utf8ToAnsi(tokens[0].text);
  if (tokens[0].quoted || row.find('.') != std::string::npos || !m_rows.insert(row).second) {
    return fail("invalid or repeated row [" + tokens[0].text + "]");
  }
  for (size_t i = 0; i < m_columns.size(); ++i) {
    ScriptVariable& cell = m_table->child(int32_t(i)).appendChild(row.c_str(), 0);
    if (!setValue(cell, tokens[i + 1])) return false;
  }
  return true;
}

bool SourceReader::read(const std::string& text) {
  m_root.initNamed("root", 0);
  m_root.setType(SV_ARRAY);
  size_t pos = 0;
  // The bound includes the text's size, so a last line without a newline is read, and a closing
  // newline only adds one empty line.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++m_line;
    std::vector<Token> tokens;
    if (!tokenize(line, tokens)) return false;
    if (tokens.empty()) continue;
    bool inTable = !m_tablePath.empty();
    // Only a bare "end" alone on its line closes a table; with values after it, it is a row of
    // that name. Likewise "table" inside a table names a row, and outside one a path called table
    // must be quoted to be assigned.
    if (!tokens[0].quoted && tokens[0].text == "end" && tokens.size() == 1) {
      if (!inTable) return fail("\"end\" without a table");
      m_tablePath.clear();
      m_table = nullptr;
    } else if (inTable) {
      if (!tableRow(tokens)) return false;
    } else if (!tokens[0].quoted && tokens[0].text == "table") {
      if (!beginTable(tokens)) return false;
    } else if (tokens.size() == 3 && !tokens[1].quoted && tokens[1].text == "=") {
      if (!assign(tokens[0].text, tokens[2])) return false;
    } else {
      return fail("expected \"<path> = <value>\" or a table");
    }
  }
  if (!m_tablePath.empty()) return fail("table [" + m_tablePath + "] has no \"end\"");
  return true;
}

}  // namespace

// The error text is replaced on success too, by an empty one. After a failure root keeps the cells
// read before the fault.
bool readVariableSource(const std::string& text, const std::string& label, ScriptVariable& root,
                        std::string& error) {
  SourceReader reader(label, root);
  bool ok = reader.read(text);
  error = reader.error();
  return ok;
}
