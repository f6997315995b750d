// The save list handed to the scripts: one entry per save, its date, time
// and title as cells of `saveList` named "<position>_<field>".
#include "core/log.h"
#include "world/save_game.h"
#include "world/save_list.h"

ScriptVariable* SaveGame::saveListText(int32_t index, const char* field,
                                       const std::u16string& text) {
  const std::string cellName = formatText(127, "%i_%s", int(index), field ? field : "");
  ScriptVariable* cell = saveList.findChild(cellName);
  if (!cell) cell = &saveList.appendChild(cellName.c_str(), 0);
  cell->setWStringFrom(text);
  return cell;
}

std::vector<SaveGame::SaveListRow> SaveGame::enumSaves() {
  saveList.clear(true);
  SaveFileList list;
  list.rebuild();
  std::vector<SaveListRow> rows;
  rows.reserve(size_t(list.size()));
  for (int32_t i = 0; i < list.size(); ++i) {
    const SaveFileInfo& entry = list.at(i);
    saveListText(i, "date", entry.dateText);
    saveListText(i, "time", entry.timeText);
    saveListText(i, "player", entry.header.title);
    SaveListRow row;
    row.name = entry.name;
    row.fullpath = entry.path;
    rows.push_back(row);
  }
  // The cells are found once all are made: adding a cell may move the
  // others.
  for (int32_t i = 0; i < int32_t(rows.size()); ++i) {
    rows[size_t(i)].date = saveList.findChild(formatText(127, "%i_date", int(i)));
    rows[size_t(i)].time = saveList.findChild(formatText(127, "%i_time", int(i)));
    rows[size_t(i)].player = saveList.findChild(formatText(127, "%i_player", int(i)));
  }
  return rows;
}
