// The save list handed to the scripts: one entry per save, its date, time
// and title as cells of `saveList` named "<position>_<field>".
#include "core/text_format.h"
#include "world/save_game.h"
#include "world/save_list.h"

ScriptVariable* SaveGame::saveListText(int32_t index, const char* field,
                                       const std::u16string& text) {
  const std::string cellName = formatText(127, "%i_%s", int(index), field ? field : "");
  ScriptVariable* cell = saveList.get(cellName);
  if (cell) cell->setWStringFrom(text);
  return cell;
}

std::vector<SaveGame::SaveListRow> SaveGame::enumSaves() {
  saveList.clear();
  SaveFileList list;
  list.rebuild();
  std::vector<SaveListRow> rows;
  rows.reserve(size_t(list.size()));
  for (int32_t i = 0; i < list.size(); ++i) {
    const SaveFileInfo& entry = list.at(i);
    // The set's cells stay where they are while others are added.
    SaveListRow row;
    row.name = entry.name;
    row.fullpath = entry.path;
    row.date = saveListText(i, "date", entry.dateText);
    row.time = saveListText(i, "time", entry.timeText);
    row.player = saveListText(i, "player", entry.header.title);
    rows.push_back(row);
  }
  return rows;
}
