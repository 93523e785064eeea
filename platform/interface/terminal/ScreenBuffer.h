// One frame of the terminal screen: a grid of character cells, each with
// its look, and the cursor. Drawing past the edges is clipped. Text put on
// the grid is made safe to show, a character a cell, as ShownGlyphs.h
// cuts it: a line end or tab shows as \n or \t, any other control
// character and any byte that is no valid UTF-8 as '?', so that no text of
// a program's (an attribute's value, say) can send the terminal a control
// sequence of its own.
#ifndef WELLKIT_SCREEN_BUFFER_H
#define WELLKIT_SCREEN_BUFFER_H

#include <cstdint>
#include <string>
#include <vector>

namespace wellkit {

class ScreenBuffer {
public:
	// Looks, to be combined.
	static constexpr uint8_t kPlain = 0;
	static constexpr uint8_t kBold = 1;
	static constexpr uint8_t kDim = 2;
	static constexpr uint8_t kUnderline = 4;
	static constexpr uint8_t kReverse = 8;

	ScreenBuffer(int rows, int columns);

	int rows() const { return rows_; }
	int columns() const { return columns_; }

	// Writes `text` from (row, column) on, one cell a character; returns
	// the column after its last character (clipped or not).
	int put(int row, int column, const std::string& text, uint8_t look = kPlain);
	// Fills `width` cells from (row, column) with `fill`.
	void fill(int row, int column, int width, char fill, uint8_t look = kPlain);
	// Where the cursor shows; a negative row hides it.
	void set_cursor(int row, int column);

	// The frame as terminal output: from the top-left corner every cell,
	// with the SGR sequences for the looks, then the cursor shown at its
	// place or hidden.
	std::string render() const;

private:
	struct Cell {
		std::string glyph = " ";
		uint8_t look = kPlain;
	};

	int rows_;
	int columns_;
	std::vector<Cell> cells_;
	int cursor_row_ = -1;
	int cursor_column_ = 0;
};

} // namespace wellkit

#endif
