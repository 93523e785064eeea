// A frame of character cells and its VT100 rendering.
#include "ScreenBuffer.h"

#include <ShownGlyphs.h>

#include <algorithm>

namespace wellkit {

ScreenBuffer::ScreenBuffer(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, 1)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(columns_))
{
}

int ScreenBuffer::put(int row, int column, const std::string& text, uint8_t look)
{
	for (const std::string& glyph : shown_glyphs(text)) {
		if (row >= 0 && row < rows_ && column >= 0 && column < columns_) {
			Cell& cell = cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) +
			                    static_cast<size_t>(column)];
			cell.glyph = glyph;
			cell.look = look;
		}
		column++;
	}
	return column;
}

void ScreenBuffer::fill(int row, int column, int width, char fill, uint8_t look)
{
	put(row, column, std::string(static_cast<size_t>(std::max(width, 0)), fill), look);
}

void ScreenBuffer::set_cursor(int row, int column)
{
	cursor_row_ = row;
	cursor_column_ = column;
}

std::string ScreenBuffer::render() const
{
	std::string out = "\x1b[?25l\x1b[H\x1b[0m";
	uint8_t look = kPlain;
	for (int row = 0; row < rows_; row++) {
		out += "\x1b[" + std::to_string(row + 1) + ";1H";
		for (int column = 0; column < columns_; column++) {
			const Cell& cell = cells_[static_cast<size_t>(row) * static_cast<size_t>(columns_) +
			                          static_cast<size_t>(column)];
			if (cell.look != look) {
				out += "\x1b[0";
				if (cell.look & kBold)
					out += ";1";
				if (cell.look & kDim)
					out += ";2";
				if (cell.look & kUnderline)
					out += ";4";
				if (cell.look & kReverse)
					out += ";7";
				out += "m";
				look = cell.look;
			}
			out += cell.glyph;
		}
	}
	out += "\x1b[0m";
	if (cursor_row_ >= 0 && cursor_row_ < rows_) {
		const int column = std::min(std::max(cursor_column_, 0), columns_ - 1);
		out += "\x1b[" + std::to_string(cursor_row_ + 1) + ";" + std::to_string(column + 1) +
		       "H\x1b[?25h";
	}
	return out;
}

} // namespace wellkit
