// The content writer's "grid" and grid "describe" commands.
#include "tools/contentgen/grid_command.h"

#include <memory>

#include "characters/path_grid.h"
#include "characters/path_grid_builder.h"
#include "characters/zelk_model_grid.h"
#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/description_lines.h"

namespace {

constexpr int32_t kMaxGridMapBytes = 4 * 1024 * 1024;
constexpr int32_t kMaxGridBytes = 64 * 1024 * 1024;

bool parseGridLine(DescriptionLine& line, PathGridLayout& layout, int16_t& firstColumn) {
  std::string option;
  while (line.option(option)) {
    if (option == "size") {
      line.number(layout.cellSize, option);
      if (!line.failed() && !(layout.cellSize > 0.0f)) line.fail("the cell size must be positive");
    } else if (option == "first_row") {
      line.small(layout.firstRow, option);
    } else if (option == "first_column") {
      line.small(firstColumn, option);
    } else if (option == "height_base") {
      line.number(layout.heightBase, option);
    } else if (option == "height_range") {
      line.number(layout.heightRange, option);
      if (!line.failed() && !(layout.heightRange > 0.0f)) {
        line.fail("the height range must be positive");
      }
    } else if (option == "step") {
      line.number(layout.stepHeight, option);
    } else {
      line.unknownOption(option, "grid");
    }
    if (line.failed()) return false;
  }
  return line.finish(true, "grid");
}

bool parseRowLine(DescriptionLine& line, PathGridLayout& layout, int16_t firstColumn) {
  float height = 0.0f;
  std::string cells;
  if (!line.number(height, "row") || !line.word(cells, "the row's cells")) return false;
  if (height < layout.heightBase || height > layout.heightBase + layout.heightRange) {
    return line.fail("the height is outside the grid's height range");
  }
  std::vector<PathGridLayoutCell> row;
  for (size_t i = 0; i < cells.size(); ++i) {
    const char c = cells[i];
    if (c == '-') continue;
    if (c != '.' && c != '#') {
      return line.fail(std::string("unknown cell [") + c + "]: \".\", \"#\" or \"-\"");
    }
    const int32_t column = int32_t(firstColumn) + int32_t(i);
    if (column > 32767) return line.fail("the row reaches past column 32767");
    row.push_back({int16_t(column), height, c == '#'});
  }
  layout.rows.push_back(row);
  return line.finish(true, "row");
}

}  // namespace

bool isGridFile(const std::string& path) {
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".grid") == 0;
}

bool parseGridMap(const std::string& text, const std::string& label, PathGridLayout& layout,
                  std::ostream& err) {
  layout = PathGridLayout();
  int16_t firstColumn = 0;
  bool header = false;
  return parseDescriptionLines(
      text, label, err, [&](const std::vector<std::string>& words, std::string& error) {
        DescriptionLine line(words);
        bool ok = false;
        if (words[0] == "grid" && !header && layout.rows.empty()) {
          header = true;
          ok = parseGridLine(line, layout, firstColumn);
        } else if (words[0] == "row" && header) {
          ok = layout.rows.size() < size_t(PathGrid::kMaxRows)
                   ? parseRowLine(line, layout, firstColumn)
                   : line.fail("too many rows");
        } else if (words[0] == "grid" || words[0] == "row") {
          ok = line.fail("one \"grid\" line comes first, then the \"row\" lines");
        } else {
          ok = line.fail("unknown statement [" + words[0] + "]");
        }
        if (!ok) error = line.error();
        return ok;
      });
}

void describeGrid(const PathGrid& grid, std::ostream& out) {
  out << "grid size " << grid.cellSize << " first_row " << grid.firstRow << " height_base "
      << grid.heightBase << " height_range " << grid.heightRange << "\n";
  out << "# " << grid.rowCount() << " rows, " << grid.cellCount() << " cells; kept "
      << grid.kept[0] << " " << grid.kept[1] << " " << grid.kept[2] << "\n";
  for (int32_t r = 0; r < grid.rowCount(); ++r) {
    const std::vector<PathGridCell>& cells = grid.rows[size_t(r)].cells;
    out << "row " << r << " (z " << int32_t(grid.firstRow) + r << "): " << cells.size()
        << " cells\n";
    for (size_t i = 0; i < cells.size(); ++i) {
      const PathGridCell& c = cells[i];
      out << "  cell " << i << " column " << c.column << " height " << grid.cellHeight(c)
          << (c.locked() ? " locked" : "") << " previous " << c.previousRow << " next "
          << c.nextRow << " left " << c.leftOffset() << " right " << c.rightOffset() << "\n";
    }
  }
}

int gridCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3 || !isGridFile(args[2])) {
    err << "usage: contentgen grid MAP.txt FILE.grid\n";
    return 2;
  }
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxGridMapBytes)) return 1;
  PathGridLayout layout;
  if (!parseGridMap(text, fileNameOf(args[1]), layout, err)) return 1;
  ZelkModelGrid model;
  std::string error;
  if (!buildPathGrid(layout, model.grid, error)) {
    err << "contentgen: " << fileNameOf(args[1]) << ": " << error << "\n";
    return 1;
  }
  MemoryStream content;
  const bool written = writeModelHeader(model, content) >= 0;
  const int32_t cells = model.grid.cellCount();
  const int32_t rows = model.grid.rowCount();
  model.release();
  if (!written) {
    err << "contentgen: the grid writer failed\n";
    return 1;
  }
  if (!writeHostFile(args[2], content, err)) return 1;
  out << "contentgen: " << args[2] << ": " << rows << " rows, " << cells << " cells\n";
  return 0;
}

int describeGridCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  if (args.size() != 2 || !isGridFile(args[1])) {
    err << "usage: contentgen describe FILE.grid\n";
    return 2;
  }
  std::string bytes;
  if (!readHostBytes(args[1], bytes, err, kMaxGridBytes)) return 1;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  installGridModelMaker();
  ZelkModel* read = nullptr;
  const int32_t result = readModelHeader(args[1].c_str(), stream, read);
  std::unique_ptr<ZelkModel> model(read);
  PathGrid* grid = pathGridOfModel(model.get());
  if (result < 0 || !grid) {
    if (model) model->release();
    err << "contentgen: [" << args[1] << "] is not a readable path grid\n";
    return 1;
  }
  if (result != int32_t(bytes.size())) {
    model->release();
    err << "contentgen: [" << args[1] << "] holds " << bytes.size() - size_t(result)
        << " bytes after the grid\n";
    return 1;
  }
  describeGrid(*grid, out);
  model->release();
  return 0;
}
