// Alerts drawn as boxes.
#include "AlertBox.h"

#include <Alert.h>
#include <Button.h>
#include <ShownGlyphs.h>
#include <TextView.h>

#include <algorithm>
#include <cctype>

namespace wellkit {

namespace {

constexpr char kAlertKeys[] = "Arrows: choose  Enter: press  or a button's first letter";

// `text` cut at its line ends, and lines longer than `width` characters
// cut at their last blank before it (or at `width` when there is none).
std::vector<std::vector<std::string>> wrap(const std::string& text, size_t width)
{
	std::vector<std::vector<std::string>> lines;
	size_t start = 0;
	for (;;) {
		const size_t end = text.find('\n', start);
		std::vector<std::string> line = shown_glyphs(
		    text.substr(start, end == std::string::npos ? std::string::npos : end - start));
		while (line.size() > width) {
			size_t cut = width;
			while (cut > 0 && line[cut] != " ")
				cut--;
			if (cut == 0)
				cut = width;
			lines.emplace_back(line.begin(), line.begin() + static_cast<long>(cut));
			size_t rest = cut;
			while (rest < line.size() && line[rest] == " ")
				rest++;
			line.erase(line.begin(), line.begin() + static_cast<long>(rest));
		}
		lines.push_back(line);
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return lines;
}

std::string joined(const std::vector<std::string>& glyphs)
{
	std::string out;
	for (const std::string& glyph : glyphs)
		out += glyph;
	return out;
}

} // namespace

AlertBox AlertBox::of(BAlert* alert)
{
	AlertBox box;
	box.title = alert->Title();
	box.text = alert->TextView()->Text();
	for (int32 i = 0; i < alert->CountButtons(); i++)
		box.buttons.push_back(alert->ButtonAt(i)->Label());
	return box;
}

int AlertBox::button_for_letter(const std::string& letter) const
{
	if (letter.size() != 1)
		return -1;
	const int wanted = tolower(static_cast<unsigned char>(letter[0]));
	for (size_t i = 0; i < buttons.size(); i++) {
		if (!buttons[i].empty() && tolower(static_cast<unsigned char>(buttons[i][0])) == wanted)
			return static_cast<int>(i);
	}
	return -1;
}

void AlertBox::draw(int chosen, ScreenBuffer& screen) const
{
	int buttons_width = 0;
	for (const std::string& label : buttons)
		buttons_width += shown_width(label) + 5;
	const int most = std::max(screen.columns() - 4, 10);
	int inner = std::min(most, 60);
	std::vector<std::vector<std::string>> lines = wrap(text, static_cast<size_t>(inner));
	// The buttons stay on the screen: a text too long for it is cut.
	const size_t room = static_cast<size_t>(std::max(screen.rows() - 6, 1));
	if (lines.size() > room) {
		lines.resize(room);
		lines.back() = {".", ".", "."};
	}
	int widest = std::max(buttons_width, shown_width(title) + 4);
	for (const auto& line : lines)
		widest = std::max(widest, static_cast<int>(line.size()));
	inner = std::min(std::max(widest, 20), most);
	const int height = static_cast<int>(lines.size()) + 4;
	const int left = std::max((screen.columns() - inner - 4) / 2, 0);
	const int top = std::max((screen.rows() - 1 - height) / 2, 0);

	const int right = left + inner + 3;
	for (int row = top; row < top + height; row++) {
		screen.fill(row, left, inner + 4, ' ');
		screen.put(row, left, "|");
		screen.put(row, right, "|");
	}
	screen.fill(top, left, inner + 4, '-');
	screen.fill(top + height - 1, left, inner + 4, '-');
	for (int row : {top, top + height - 1}) {
		screen.put(row, left, "+");
		screen.put(row, right, "+");
	}
	if (!title.empty())
		screen.put(top, left + 2, " " + title + " ", ScreenBuffer::kBold);
	for (size_t i = 0; i < lines.size(); i++)
		screen.put(top + 1 + static_cast<int>(i), left + 2, joined(lines[i]));

	const int button_row = top + height - 2;
	int column = right - 1 - buttons_width + 1;
	for (size_t i = 0; i < buttons.size(); i++) {
		const bool is_chosen = static_cast<int>(i) == chosen;
		if (is_chosen)
			screen.set_cursor(button_row, column + 2);
		column = screen.put(button_row, column, "< " + buttons[i] + " >",
		                    is_chosen ? ScreenBuffer::kReverse : ScreenBuffer::kPlain) +
		         1;
	}
	screen.put(screen.rows() - 1, 0, kAlertKeys, ScreenBuffer::kDim);
}

} // namespace wellkit
