#pragma once

// A second, plain grid for the fuzz targets: the screen rules of the
// console written out again as they read (clear, cursor moves, colours and
// the byte rules of text), with none of the grid's change record, and the
// decoding of a fuzz input into a grid size and a list of operations. As in
// the grid, columns and rows count from 0; the start and the moves come as
// the console names them, from 1.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/grid.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/grid_ops.h"

struct ModelGrid {
    int columns = 1;
    int rows = 1;
    int column = 0;
    int row = 0;
    std::uint8_t attribute = 0x07;
    int beeps = 0;
    std::vector<std::vector<Cell>> cells;  // one vector per row

    Cell& At(int atColumn, int atRow) { return cells[atRow][atColumn]; }
    const Cell& At(int atColumn, int atRow) const { return cells[atRow][atColumn]; }
};

inline ModelGrid StartModel(int columns, int rows, int column, int row, std::uint8_t attribute) {
    ModelGrid model;
    model.columns = std::min(std::max(columns, 1), MaxGridColumns);
    model.rows = std::min(std::max(rows, 1), MaxGridRows);
    model.column = std::min(std::max(column, 1), model.columns) - 1;
    model.row = std::min(std::max(row, 1), model.rows) - 1;
    model.attribute = attribute;
    model.cells.assign(static_cast<std::size_t>(model.rows),
                       std::vector<Cell>(static_cast<std::size_t>(model.columns), Cell{0x20, attribute}));
    return model;
}

inline void ModelDown(ModelGrid& model) {
    if (model.row < model.rows - 1) {
        ++model.row;
        return;
    }
    // The top row goes, the rest move up, a blank row comes in at the bottom.
    model.cells.erase(model.cells.begin());
    model.cells.emplace_back(static_cast<std::size_t>(model.columns), Cell{0x20, model.attribute});
}

inline void ModelApply(ModelGrid& model, const GridOp& op) {
    switch (op.kind) {
        case GridOp::Kind::Clear:
            for (auto& row : model.cells) std::fill(row.begin(), row.end(), Cell{0x20, model.attribute});
            model.column = 0;
            model.row = 0;
            break;
        case GridOp::Kind::Move:
            if (op.first >= 1 && op.first <= model.columns && op.second >= 1 && op.second <= model.rows) {
                model.column = op.first - 1;
                model.row = op.second - 1;
            }
            break;
        case GridOp::Kind::Colour: {
            int colour = op.first;
            if (colour > 15) colour = (colour & 15) | 0x80;
            model.attribute = static_cast<std::uint8_t>((model.attribute & 0x70) | colour);
            break;
        }
        case GridOp::Kind::Again: break;  // resolved into a Move and a Write first
        case GridOp::Kind::Write:
            for (const char signedByte : op.text) {
                const auto byte = static_cast<std::uint8_t>(signedByte);
                if (byte == 13) {
                    model.column = 0;
                } else if (byte == 10) {
                    ModelDown(model);
                } else if (byte == 8) {
                    model.column = std::max(model.column - 1, 0);
                } else if (byte == 7) {
                    ++model.beeps;
                } else {
                    model.At(model.column, model.row) = Cell{byte, model.attribute};
                    if (++model.column == model.columns) {
                        model.column = 0;
                        ModelDown(model);
                    }
                }
            }
            break;
    }
}

inline std::string CellText(const Cell& cell) {
    return Printable(std::string(1, static_cast<char>(cell.character))) + "/" +
           std::to_string(cell.attribute);
}

// The grid's cells inside its size, its cursor and attribute equal the model's.
inline void CheckGridAgainstModel(const Grid& grid, const ModelGrid& model, const std::string& after) {
    FUZZ_CHECK(grid.columns == model.columns && grid.rows == model.rows, "grid size, after " + after);
    FUZZ_CHECK(grid.cursorColumn >= 0 && grid.cursorColumn < grid.columns && grid.cursorRow >= 0 &&
                   grid.cursorRow < grid.rows,
               "cursor (" + std::to_string(grid.cursorColumn) + "," + std::to_string(grid.cursorRow) +
                   ") outside the grid, after " + after);
    FUZZ_CHECK(grid.cursorColumn == model.column && grid.cursorRow == model.row,
               "cursor (" + std::to_string(grid.cursorColumn) + "," + std::to_string(grid.cursorRow) +
                   "), the model's (" + std::to_string(model.column) + "," + std::to_string(model.row) +
                   "), after " + after);
    FUZZ_CHECK(grid.attribute == model.attribute, "attribute " + std::to_string(grid.attribute) +
                                                      ", the model's " + std::to_string(model.attribute) +
                                                      ", after " + after);
    for (int row = 0; row < model.rows; ++row) {
        for (int column = 0; column < model.columns; ++column) {
            const Cell& cell = grid.cells[row][column];
            const Cell& wanted = model.At(column, row);
            if (cell == wanted) continue;
            FuzzFailure("cell (" + std::to_string(column) + "," + std::to_string(row) + ") holds " +
                        CellText(cell) + ", the model's " + CellText(wanted) + ", after " + after);
        }
    }
}

// The grid's size and start, then its operations, as a fuzz input gives them.
struct GridScript {
    int columns = 1;
    int rows = 1;
    int cursorColumn = 1;  // for GridStart: the console's, from 1
    int cursorRow = 1;
    std::uint8_t attribute = 0x07;
    std::vector<GridOp> ops;
};

// Sizes span every grid up to the limits; cursor starts and moves may lie
// outside the grid; text holds any bytes; long texts and runs of line feeds
// wrap and scroll. At most `maxOps` operations and `maxBytes` bytes of text.
// With `again`, one code in eight is the last text again (GridOp::Again)
// instead of a short text.
inline GridScript DecodeGridScript(FuzzBytes& input, std::size_t maxOps, std::size_t maxBytes,
                                   bool again = false) {
    GridScript script;
    script.columns = 1 + input.Below(MaxGridColumns);
    script.rows = 1 + input.Below(MaxGridRows);
    script.cursorColumn = input.Byte();
    script.cursorRow = input.Byte();
    script.attribute = input.Byte();
    std::size_t bytes = 0;
    while (!input.Empty() && script.ops.size() < maxOps && bytes < maxBytes) {
        const std::uint8_t code = input.Byte();
        switch (code % 8) {
            case 2:
                if (again) {
                    const std::uint8_t index = input.Byte();
                    script.ops.push_back(Again(index, input.Byte()));
                    break;
                }
                [[fallthrough]];
            case 0:
            case 1: script.ops.push_back(Write(input.Take(1 + input.Byte() % 16))); break;
            case 3: {
                // Longer than a row, up to longer than a small grid: letters
                // with a line feed now and then.
                const std::size_t cells = static_cast<std::size_t>(script.columns * script.rows);
                const std::size_t longest = std::min<std::size_t>(cells + 2 * script.columns, 4096);
                const std::size_t length = 1 + static_cast<std::size_t>(input.Below(65536)) % longest;
                const std::uint8_t seed = input.Byte();
                std::string text(length, 'A');
                for (std::size_t index = 0; index < length; ++index) {
                    const std::size_t mix = (index * 2654435761u) ^ seed;
                    text[index] = (seed & 1) && mix % 37 == 0 ? '\n' : static_cast<char>('A' + mix % 26);
                }
                script.ops.push_back(Write(text));
                break;
            }
            case 4:
                script.ops.push_back(Write(std::string(1 + input.Byte() % (script.rows + 3), '\n')));
                break;
            case 5: {
                std::uint8_t column = input.Byte();
                std::uint8_t row = input.Byte();
                // Mostly inside the grid, where the program moves.
                if ((code & 0x10) == 0) column = static_cast<std::uint8_t>(1 + column % script.columns);
                if ((code & 0x20) == 0) row = static_cast<std::uint8_t>(1 + row % script.rows);
                script.ops.push_back(Move(column, row));
                break;
            }
            case 6: script.ops.push_back(Colour(input.Byte())); break;
            case 7: script.ops.push_back(Clear()); break;
        }
        if (script.ops.back().kind == GridOp::Kind::Write) bytes += script.ops.back().text.size();
    }
    return script;
}
