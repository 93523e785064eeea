// A frame of character cells and its VT100 rendering.
#include "ScreenBuffer.h"

#include <TextEscaping.h>

#include <algorithm>

namespace wellkit {

ScreenBuffer::ScreenBuffer(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, 1)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(columns_))
{
}

std::vector<std::string> ScreenBuffer::glyphs(const std::string& text)
{
	std::vector<std::string> out;
	for (size_t i = 0; i < text.size();) {
		const unsigned char byte = static_cast<unsigned char>(text[i]);
		if (byte == '\n') {
			out.push_back("\\");
			out.push_back("n");
			i++;
		} else if (byte == '\t') {
			out.push_back("\\");
			out.push_back("t");
			i++;
		} else if (byte < 0x20 || byte == 0x7f) {
			out.push_back("?");
			i++;
		} else if (byte < 0x80) {
			out.push_back(std::string(1, static_cast<char>(byte)));
			i++;
		} else if (uint32_t code = 0; const size_t length = utf8_sequence(text, i, &code)) {
			// A C1 control is one character, shown as one '?'.
			out.push_back(code <= 0x9f ? "?" : text.substr(i, length));
			i += length;
		} else {
			out.push_back("?");
			i++;
		}
	}
	return out;
}

int ScreenBuffer::width_of(const std::string& text)
{
	return static_cast<int>(glyphs(text).size());
}

int ScreenBuffer::put(int row, int column, const std::string& text, uint8_t look)
{
	for (const std::string& glyph : glyphs(text)) {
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
