// Reading uca.xml with byte positions, and merging the owned actions in.
#include "ThunarActions.h"

#include <cstring>
#include <set>

namespace wellkit {

const char ThunarActions::kEmptyFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<actions>\n"
                                         "</actions>\n";

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_name_start(char c)
{
	const unsigned char u = static_cast<unsigned char>(c);
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool is_name_char(char c)
{
	return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A non-validating XML reader over the whole text: enough of XML 1.0 for
// a configuration file (declaration, comments, processing instructions, a
// document type that declares no entities, elements, attributes, character
// and entity references of the five predefined entities, CDATA). It
// reports the first fault and its line.
class Reader {
public:
	explicit Reader(const std::string& text) : text_(text) {}

	bool fail(const std::string& what)
	{
		if (error_.empty()) {
			size_t line = 1;
			for (size_t i = 0; i < pos_ && i < text_.size(); ++i)
				line += text_[i] == '\n' ? 1 : 0;
			error_ = "line " + std::to_string(line) + ": " + what;
		}
		return false;
	}
	const std::string& error() const { return error_; }

	bool at_end() const { return pos_ >= text_.size(); }
	bool looking_at(const char* s) const { return text_.compare(pos_, std::strlen(s), s) == 0; }
	size_t pos() const { return pos_; }

	void skip_blanks()
	{
		while (!at_end() && is_blank(text_[pos_]))
			++pos_;
	}

	// Moves past the next `until`; false at the end of the text.
	bool skip_past(const char* until, const char* what)
	{
		const size_t at = text_.find(until, pos_);
		if (at == std::string::npos) {
			return fail(std::string("unterminated ") + what);
		}
		pos_ = at + std::strlen(until);
		return true;
	}

	bool name(std::string* out)
	{
		if (at_end() || !is_name_start(text_[pos_]))
			return fail("a name was expected");
		const size_t start = pos_;
		while (!at_end() && is_name_char(text_[pos_]))
			++pos_;
		*out = text_.substr(start, pos_ - start);
		return true;
	}

	// A reference after '&'; appends its character (as UTF-8) to *out.
	bool reference(std::string* out)
	{
		const size_t semicolon = text_.find(';', pos_);
		if (semicolon == std::string::npos || semicolon - pos_ > 12)
			return fail("a '&' that starts no reference");
		const std::string ref = text_.substr(pos_, semicolon - pos_);
		static const struct {
			const char* name;
			char c;
		} kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
		for (const auto& entity : kEntities) {
			if (ref == entity.name) {
				*out += entity.c;
				pos_ = semicolon + 1;
				return true;
			}
		}
		if (ref.size() < 2 || ref[0] != '#')
			return fail("an unknown entity &" + ref + ";");
		unsigned long code = 0;
		const bool hex = ref[1] == 'x';
		const size_t first = hex ? 2 : 1;
		if (first >= ref.size())
			return fail("an empty character reference");
		for (size_t i = first; i < ref.size(); ++i) {
			const char c = ref[i];
			int digit = -1;
			if (c >= '0' && c <= '9')
				digit = c - '0';
			else if (hex && c >= 'a' && c <= 'f')
				digit = c - 'a' + 10;
			else if (hex && c >= 'A' && c <= 'F')
				digit = c - 'A' + 10;
			if (digit < 0 || code > 0x10ffff)
				return fail("a bad character reference &" + ref + ";");
			code = code * (hex ? 16 : 10) + unsigned(digit);
		}
		if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
			return fail("a bad character reference &" + ref + ";");
		if (code < 0x80) {
			*out += char(code);
		} else if (code < 0x800) {
			*out += char(0xc0 | (code >> 6));
			*out += char(0x80 | (code & 0x3f));
		} else if (code < 0x10000) {
			*out += char(0xe0 | (code >> 12));
			*out += char(0x80 | ((code >> 6) & 0x3f));
			*out += char(0x80 | (code & 0x3f));
		} else {
			*out += char(0xf0 | (code >> 18));
			*out += char(0x80 | ((code >> 12) & 0x3f));
			*out += char(0x80 | ((code >> 6) & 0x3f));
			*out += char(0x80 | (code & 0x3f));
		}
		pos_ = semicolon + 1;
		return true;
	}

	// The attributes of a start tag up to its '>' or "/>"; sets *empty
	// for the latter.
	bool attributes(bool* empty)
	{
		std::set<std::string> seen;
		for (;;) {
			const size_t before = pos_;
			skip_blanks();
			if (at_end())
				return fail("an unterminated tag");
			if (looking_at("/>")) {
				pos_ += 2;
				*empty = true;
				return true;
			}
			if (text_[pos_] == '>') {
				++pos_;
				*empty = false;
				return true;
			}
			if (pos_ == before)
				return fail("attributes must be separated by blanks");
			std::string attribute;
			if (!name(&attribute))
				return false;
			if (!seen.insert(attribute).second)
				return fail("the attribute " + attribute + " is given twice");
			skip_blanks();
			if (at_end() || text_[pos_] != '=')
				return fail("'=' was expected after " + attribute);
			++pos_;
			skip_blanks();
			if (at_end() || (text_[pos_] != '"' && text_[pos_] != '\''))
				return fail("a quoted value was expected for " + attribute);
			const char quote = text_[pos_++];
			std::string ignored;
			while (!at_end() && text_[pos_] != quote) {
				const char c = text_[pos_++];
				if (c == '<')
					return fail("a '<' inside an attribute value");
				if (c == '&' && !reference(&ignored))
					return false;
			}
			if (at_end())
				return fail("an unterminated attribute value");
			++pos_;
		}
	}

	// Comments, processing instructions and blanks outside the root.
	bool misc(bool allow_doctype)
	{
		for (;;) {
			skip_blanks();
			if (looking_at("<!--")) {
				pos_ += 4;
				if (!skip_past("-->", "comment"))
					return false;
			} else if (looking_at("<?")) {
				pos_ += 2;
				if (!skip_past("?>", "processing instruction"))
					return false;
			} else if (allow_doctype && looking_at("<!DOCTYPE")) {
				pos_ += 9;
				if (!doctype())
					return false;
			} else {
				return true;
			}
		}
	}

	// The rest of a document type after "<!DOCTYPE", up to its '>'. Its
	// internal subset may declare elements, attributes and notations (as
	// Thunar's own uca.xml does), which change nothing this reader keeps;
	// an entity declaration or a parameter entity is refused, since the
	// text could then mean what this reader cannot tell.
	bool doctype()
	{
		while (!at_end() && text_[pos_] != '>' && text_[pos_] != '[') {
			const char c = text_[pos_++];
			if ((c == '"' || c == '\'') && !quoted(c))
				return false;
		}
		if (!at_end() && text_[pos_] == '[') {
			++pos_;
			for (;;) {
				skip_blanks();
				if (at_end())
					return fail("unterminated document type");
				if (text_[pos_] == ']') {
					++pos_;
					break;
				}
				if (looking_at("<!--")) {
					pos_ += 4;
					if (!skip_past("-->", "comment"))
						return false;
				} else if (looking_at("<?")) {
					pos_ += 2;
					if (!skip_past("?>", "processing instruction"))
						return false;
				} else if (looking_at("<!ELEMENT") || looking_at("<!ATTLIST") ||
				           looking_at("<!NOTATION")) {
					while (!at_end() && text_[pos_] != '>') {
						const char c = text_[pos_++];
						if ((c == '"' || c == '\'') && !quoted(c))
							return false;
					}
					if (at_end())
						return fail("unterminated declaration");
					++pos_;
				} else if (looking_at("<!ENTITY") || text_[pos_] == '%') {
					return fail("a document type that declares entities");
				} else {
					return fail("a bad declaration in the document type");
				}
			}
			skip_blanks();
		}
		if (at_end() || text_[pos_] != '>')
			return fail("unterminated document type");
		++pos_;
		return true;
	}

	// Moves past the closing quote of a literal whose opening `quote` was
	// just read.
	bool quoted(char quote)
	{
		const size_t close = text_.find(quote, pos_);
		if (close == std::string::npos)
			return fail("an unterminated literal");
		pos_ = close + 1;
		return true;
	}

	void advance(size_t count) { pos_ += count; }
	char next() { return text_[pos_++]; }

private:
	const std::string& text_;
	size_t pos_ = 0;
	std::string error_;
};

bool only_blanks(const std::string& text, size_t from, size_t to)
{
	for (size_t i = from; i < to; ++i) {
		if (text[i] != ' ' && text[i] != '\t')
			return false;
	}
	return true;
}

} // namespace

status_t ThunarActions::parse(const std::string& text, std::string* error)
{
	text_.clear();
	actions_.clear();
	Reader reader(text);
	if (reader.looking_at("\xef\xbb\xbf"))
		reader.advance(3);
	std::vector<std::string> open;
	std::vector<Action> actions;
	Action current;
	std::string unique_id;
	bool in_unique_id = false, have_unique_id = false, root_done = false;
	bool empty_root = false;
	size_t root_close = 0, root_empty_end = 0;

	auto fail = [&](const std::string& what) {
		(void)reader.fail(what);
		*error = reader.error();
		return B_BAD_VALUE;
	};
	if (!reader.misc(true))
		return fail("");
	if (!reader.looking_at("<"))
		return fail(reader.at_end() ? "no root element" : "text before the root element");

	while (!root_done) {
		if (reader.at_end())
			return fail("the file ends inside <" + open.back() + ">");
		const size_t start = reader.pos();
		if (reader.looking_at("<!--")) {
			reader.advance(4);
			if (!reader.skip_past("-->", "comment"))
				return fail("");
		} else if (reader.looking_at("<![CDATA[")) {
			if (open.empty())
				return fail("CDATA outside the root element");
			reader.advance(9);
			const size_t data = reader.pos();
			if (!reader.skip_past("]]>", "CDATA section"))
				return fail("");
			if (in_unique_id)
				unique_id += text.substr(data, reader.pos() - 3 - data);
		} else if (reader.looking_at("<?")) {
			reader.advance(2);
			if (!reader.skip_past("?>", "processing instruction"))
				return fail("");
		} else if (reader.looking_at("</")) {
			reader.advance(2);
			std::string name;
			if (!reader.name(&name))
				return fail("");
			reader.skip_blanks();
			if (reader.at_end() || !reader.looking_at(">"))
				return fail("'>' was expected after </" + name);
			reader.advance(1);
			if (open.empty() || open.back() != name)
				return fail("</" + name + "> closes <" + (open.empty() ? "" : open.back()) + ">");
			open.pop_back();
			if (open.size() == 2 && in_unique_id) {
				in_unique_id = false;
				if (!have_unique_id)
					current.unique_id = unique_id;
				have_unique_id = true;
			}
			if (open.size() == 1 && name == "action") {
				current.end = reader.pos();
				actions.push_back(current);
			}
			if (open.empty()) {
				root_close = start;
				root_done = true;
			}
		} else if (reader.looking_at("<")) {
			reader.advance(1);
			std::string name;
			if (!reader.name(&name))
				return fail("");
			bool empty = false;
			if (!reader.attributes(&empty))
				return fail("");
			if (open.empty() && name != "actions")
				return fail("the root element is <" + name + ">, not <actions>");
			if (open.size() == 1 && name == "action") {
				current = Action();
				current.begin = start;
				have_unique_id = false;
				if (empty) {
					current.end = reader.pos();
					actions.push_back(current);
				}
			}
			if (open.size() == 2 && open[1] == "action" && name == "unique-id" && !empty) {
				in_unique_id = true;
				unique_id.clear();
			}
			if (open.empty() && empty) {
				empty_root = true;
				root_close = start;
				root_empty_end = reader.pos();
				root_done = true;
			} else if (!empty) {
				open.push_back(name);
			}
		} else {
			if (open.empty())
				return fail("text outside the root element");
			std::string decoded;
			while (!reader.at_end() && !reader.looking_at("<")) {
				const char c = reader.next();
				if (c == '&') {
					if (!reader.reference(&decoded))
						return fail("");
				} else {
					decoded += c;
				}
			}
			if (in_unique_id && open.size() == 3)
				unique_id += decoded;
		}
	}
	if (!reader.misc(false))
		return fail("");
	if (!reader.at_end())
		return fail("content after the root element");

	for (Action& action : actions) {
		const size_t line_start = text.rfind('\n', action.begin == 0 ? 0 : action.begin - 1);
		const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
		const size_t line_end = text.find('\n', action.end);
		const size_t to = line_end == std::string::npos ? text.size() : line_end;
		action.whole_lines = line_end != std::string::npos &&
		                     only_blanks(text, from, action.begin) &&
		                     only_blanks(text, action.end, to);
		action.span_begin = action.whole_lines ? from : action.begin;
		action.span_end = action.whole_lines ? to + 1 : action.end;
	}
	text_ = text;
	actions_ = std::move(actions);
	empty_root_ = empty_root;
	empty_root_end_ = root_empty_end;
	insert_at_ = root_close;
	insert_line_ = false;
	if (!empty_root) {
		const size_t line_start = text.rfind('\n', root_close == 0 ? 0 : root_close - 1);
		const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
		if (line_start != std::string::npos && only_blanks(text, from, root_close)) {
			insert_at_ = from;
			insert_line_ = true;
		}
	}
	return B_OK;
}

std::vector<std::string> ThunarActions::unique_ids() const
{
	std::vector<std::string> ids;
	for (const Action& action : actions_)
		ids.push_back(action.unique_id);
	return ids;
}

std::string ThunarActions::merged(const std::string& prefix, const std::vector<Owned>& owned) const
{
	std::set<std::string> placed;
	std::string out;
	size_t at = 0;
	for (const Action& action : actions_) {
		if (action.unique_id.compare(0, prefix.size(), prefix) != 0)
			continue;
		out.append(text_, at, action.span_begin - at);
		at = action.span_end;
		if (placed.count(action.unique_id) != 0)
			continue;
		for (const Owned& mine : owned) {
			if (mine.unique_id != action.unique_id)
				continue;
			placed.insert(mine.unique_id);
			if (action.whole_lines)
				out += "\t" + mine.element + "\n";
			else
				out += mine.element;
			break;
		}
	}
	std::string added;
	for (const Owned& mine : owned) {
		if (placed.insert(mine.unique_id).second)
			added += "\t" + mine.element + "\n";
	}
	if (empty_root_ && !added.empty()) {
		out.append(text_, at, insert_at_ - at);
		out += "<actions>\n" + added + "</actions>";
		out.append(text_, empty_root_end_, std::string::npos);
		return out;
	}
	if (empty_root_) {
		out.append(text_, at, std::string::npos);
		return out;
	}
	out.append(text_, at, insert_at_ - at);
	if (!added.empty() && !insert_line_)
		added = "\n" + added;
	out += added;
	out.append(text_, insert_at_, std::string::npos);
	return out;
}

} // namespace wellkit
