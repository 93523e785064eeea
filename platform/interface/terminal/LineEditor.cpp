// Line editing of a text field's text.
#include "LineEditor.h"

namespace wellkit {

namespace {

bool continuation(char byte)
{
	return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

bool blank(char byte)
{
	return byte == ' ' || byte == '\t';
}

} // namespace

void LineEditor::reset(const std::string& text)
{
	text_ = text;
	cursor_ = text_.size();
}

size_t LineEditor::previous(size_t at) const
{
	if (at == 0)
		return 0;
	at--;
	while (at > 0 && continuation(text_[at]))
		at--;
	return at;
}

size_t LineEditor::next(size_t at) const
{
	if (at >= text_.size())
		return text_.size();
	at++;
	while (at < text_.size() && continuation(text_[at]))
		at++;
	return at;
}

size_t LineEditor::cursor_column() const
{
	size_t column = 0;
	for (size_t i = 0; i < cursor_; i++)
		column += continuation(text_[i]) ? 0 : 1;
	return column;
}

bool LineEditor::apply(const Key& key)
{
	switch (key.kind) {
		case Key::Kind::kChar:
			text_.insert(cursor_, key.text);
			cursor_ += key.text.size();
			return true;
		case Key::Kind::kBackspace: {
			if (cursor_ == 0)
				return false;
			const size_t from = previous(cursor_);
			text_.erase(from, cursor_ - from);
			cursor_ = from;
			return true;
		}
		case Key::Kind::kDelete: {
			if (cursor_ >= text_.size())
				return false;
			text_.erase(cursor_, next(cursor_) - cursor_);
			return true;
		}
		case Key::Kind::kLeft: cursor_ = previous(cursor_); return false;
		case Key::Kind::kRight: cursor_ = next(cursor_); return false;
		case Key::Kind::kHome: cursor_ = 0; return false;
		case Key::Kind::kEnd: cursor_ = text_.size(); return false;
		case Key::Kind::kKillToEnd:
			if (cursor_ >= text_.size())
				return false;
			text_.erase(cursor_);
			return true;
		case Key::Kind::kKillToStart:
			if (cursor_ == 0)
				return false;
			text_.erase(0, cursor_);
			cursor_ = 0;
			return true;
		case Key::Kind::kKillWord: {
			// The blanks before the cursor, then the word before them.
			size_t from = cursor_;
			while (from > 0 && blank(text_[from - 1]))
				from--;
			while (from > 0 && !blank(text_[from - 1]))
				from--;
			if (from == cursor_)
				return false;
			text_.erase(from, cursor_ - from);
			cursor_ = from;
			return true;
		}
		default: return false;
	}
}

} // namespace wellkit
