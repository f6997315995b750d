// The configuration store's text form: the parser of "setup.ini" and other
// INI documents, and the writer that puts the player's options back.
#include <algorithm>

#include "core/config_store.h"
#include "core/folders.h"
#include "core/ini_syntax.h"
#include "core/text_lines.h"
#include "core/win_file_stream.h"
#include "platform/files.h"

namespace {

// A value as the writer puts it in the file. The format has no escapes, so a
// line break or a double quote in a value would end the value or the line
// early and let the rest pass for lines of their own: breaks become blanks
// and double quotes single ones. Values with blanks or tabs are quoted.
std::string fileValue(const std::string& value) {
  std::string out = value;
  for (char& c : out) {
    if (c == '\r' || c == '\n')
      c = ' ';
    else if (c == '"')
      c = '\'';
  }
  if (out.find_first_of(" \t") != std::string::npos) out = "\"" + out + "\"";
  return out;
}

}  // namespace

void ConfigStore::parseText(const std::vector<std::string>& lines, bool force, bool ignoreLocks) {
  // The last line taken (a category or a variable line); the comment lines
  // after it belong to the next line taken.
  int marker = -1;
  ConfigCategory* current = nullptr;
  auto commentBlock = [&](int index) {
    std::string block;
    for (int i = marker + 1; i < index; ++i) {
      const IniLine line = scanIniLine(lines[size_t(i)]);
      if (line.kind == IniLineKind::Comment) block += line.value;
    }
    return block;
  };

  const int count = int(std::min(lines.size(), size_t(INT32_MAX)));
  for (int i = 0; i < count; ++i) {
    const std::string& raw = lines[size_t(i)];
    IniLine line = scanIniLine(raw);
    switch (line.kind) {
      case IniLineKind::Blank:
      case IniLineKind::Comment:
        continue;
      case IniLineKind::BadCategory:
        logError("INI file error: invalid category line %i: \"%s\"", i, raw.c_str());
        continue;
      case IniLineKind::Category:
        current = &category(line.name);
        current->setComment(commentBlock(i));
        marker = i;
        continue;
      default:
        break;
    }
    if (!current) {
      logError("INI file error: expected category before line %i: \"%s\"", i, raw.c_str());
      continue;
    }
    if (line.kind == IniLineKind::NoOperator) {
      logError("INI file error: expected variable value operator '='  at line %i: \"%s\"", i,
               raw.c_str());
      continue;
    }
    const ConfigVariable* existing = current->find(line.name);
    if (existing && existing->isLocked() && !force && !ignoreLocks) {
      marker = i;
      continue;
    }
    if (line.kind == IniLineKind::OpenQuote) {
      logError("INI file error: expected variable value end braced [\"] at line %i: \"%s\"", i,
               raw.c_str());
      continue;
    }
    ConfigVariable& var = current->variable(line.name, 0);
    if (force && var.isLocked()) {
      var.setLock(0);
      var.setText(line.value);
      var.setLock(1);
    } else {
      var.setText(line.value);
    }
    if (!var.isLocked() || ignoreLocks) var.prependComment(commentBlock(i));
    marker = i;
  }
}

int32_t ConfigStore::readFile(const std::string& path, bool force, bool ignoreLocks) {
  if (!quiet) logInfo("Read INI file from [%s]", path.c_str());
  std::unique_ptr<WinFileStream> file = openTextFile(path);
  if (!file) {
    logError("Can't read configuration file from  [%s]", path.c_str());
    return -1;
  }
  TextLines lines;
  lines.read(*file, true);
  parseText(lines.lines(), force, ignoreLocks);
  return 1;
}

std::string ConfigStore::iniText(int lock) const {
  std::string out;
  for (const auto& cat : m_categories) {
    const auto& vars = cat->variables();
    bool any =
        std::any_of(vars.begin(), vars.end(), [lock](const auto& v) { return v->lock() == lock; });
    if (!any) continue;
    // The store never holds such names; this guards the file all the same.
    if (!isConfigName(cat->name())) {
      logError("Can't write configuration category with an invalid name");
      continue;
    }
    if (!cat->comment().empty()) out += "\r\n" + cat->comment();
    out += "[" + cat->name() + "]\r\n";
    size_t width = 0;
    for (const auto& v : vars) width = std::max(width, v->name().size());
    for (const auto& v : vars) {
      if (v->lock() != lock || !v->hasValue()) continue;
      if (!isConfigName(v->name())) {
        logError("Can't write configuration variable with an invalid name in category [%s]",
                 cat->name().c_str());
        continue;
      }
      if (!v->comment().empty()) out += "\r\n" + v->comment();
      out += v->name() + std::string(width - v->name().size(), ' ') + " = " +
             fileValue(v->value()) + "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

int32_t ConfigStore::writeFile(int lock, const std::string& path) {
  if (!quiet) logInfo("Write INI file to [%s]", path.c_str());
  const std::string text = iniText(lock);
  platform::SetLastError(platform::ERROR_SUCCESS);
  // A folder that cannot be made is the reason the file cannot be.
  std::string reason = createFoldersForFile(path) ? std::string() : platform::lastErrorReason();
  // The player's options must survive a write that fails half way: the
  // text goes to a file beside the target, which replaces it only when whole.
  const std::string temporary = path + ".tmp";
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(temporary);
  bool written = file && text.size() <= size_t(INT32_MAX) &&
                 file->writeExact(text.data(), int32_t(text.size())) >= 0;
  file.reset();
  if (written) {
    written = platform::MoveFileExA(temporary.c_str(), path.c_str(),
                                    platform::MOVEFILE_REPLACE_EXISTING);
  }
  if (!written) {
    if (reason.empty()) reason = platform::lastErrorReason();
    platform::DeleteFileA(temporary.c_str());
    logError("Can't write configuration file to [%s]%s%s", path.c_str(), reason.empty() ? "" : ": ",
             reason.c_str());
    return -1;
  }
  return int32_t(text.size());
}
