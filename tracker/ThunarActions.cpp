// Reading uca.xml with expat, which checks it is well-formed and gives the
// byte position of every <action>, and merging the owned actions in.
#include "ThunarActions.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <set>

namespace wellkit {

const char ThunarActions::kEmptyFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<actions>\n"
                                         "</actions>\n";

namespace {

bool is_name_char(char c)
{
	const unsigned char u = static_cast<unsigned char>(c);
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
	       c == ':' || c == '-' || c == '.' || u >= 0x80;
}

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool only_blanks(const std::string& text, size_t from, size_t to)
{
	for (size_t i = from; i < to; ++i) {
		if (text[i] != ' ' && text[i] != '\t')
			return false;
	}
	return true;
}

// What the expat callbacks gather over one parse: the open elements, the
// byte spans of the <action> children of the root and their unique ids,
// where the root closes, and the first fault of our own (a root that is
// not <actions>, a declared or unknown entity).
struct Reading {
	explicit Reading(const std::string& file) : text(file) {}

	struct Found {
		size_t begin = 0, end = 0;
		std::string unique_id;
	};

	const std::string& text;
	XML_Parser parser = nullptr;
	std::vector<std::string> open;
	std::vector<Found> actions;
	// The text of the <unique-id> being read; an action keeps its first.
	std::string unique_id;
	bool in_unique_id = false, have_unique_id = false, in_cdata = false;
	bool in_doctype = false, root_seen = false;
	// Where the root's start tag begins, where its "</actions>" (or the
	// whole "<actions/>") begins, and where the root ends.
	size_t root_begin = 0, root_close = 0, root_empty_end = 0;
	bool empty_root = false;
	// The first fault of our own and its byte position.
	std::string error;
	size_t error_at = 0;

	size_t at() const { return size_t(XML_GetCurrentByteIndex(parser)); }
	size_t count() const { return size_t(XML_GetCurrentByteCount(parser)); }

	// Keeps the first fault and stops the parse.
	void fail(size_t where, const std::string& what)
	{
		if (error.empty()) {
			error = what;
			error_at = where;
		}
		XML_StopParser(parser, XML_FALSE);
	}

	// The name that starts at text[from].
	std::string name_at(size_t from) const
	{
		size_t to = from;
		while (to < text.size() && is_name_char(text[to]))
			++to;
		return text.substr(from, to - from);
	}

	// The reference that starts at text[from] ("&...;"), or "" when none.
	std::string reference_at(size_t from) const
	{
		if (from >= text.size() || text[from] != '&')
			return "";
		const size_t semicolon = text.find(';', from);
		if (semicolon == std::string::npos || semicolon - from > 12)
			return "";
		return text.substr(from, semicolon + 1 - from);
	}
};

void start_element(void* data, const XML_Char* name, const XML_Char** /*attributes*/)
{
	Reading& r = *static_cast<Reading*>(data);
	if (!r.error.empty())
		return;
	if (r.open.empty()) {
		if (std::strcmp(name, "actions") != 0) {
			r.fail(r.at(), std::string("the root element is <") + name + ">, not <actions>");
			return;
		}
		r.root_seen = true;
		r.root_begin = r.at();
	}
	if (r.open.size() == 1 && std::strcmp(name, "action") == 0) {
		r.actions.emplace_back();
		r.actions.back().begin = r.at();
		r.have_unique_id = false;
	}
	if (r.open.size() == 2 && r.open[1] == "action" && std::strcmp(name, "unique-id") == 0) {
		r.in_unique_id = true;
		r.unique_id.clear();
	}
	r.open.emplace_back(name);
}

// Expat reports an empty element's end right after its start, with the
// position at the end of its tag and no bytes of its own; a closing tag's
// end is its position and length.
void end_element(void* data, const XML_Char* name)
{
	Reading& r = *static_cast<Reading*>(data);
	if (!r.error.empty() || r.open.empty())
		return;
	const size_t end = r.at() + r.count();
	r.open.pop_back();
	if (r.open.size() == 2 && r.in_unique_id) {
		r.in_unique_id = false;
		if (!r.have_unique_id)
			r.actions.back().unique_id = r.unique_id;
		r.have_unique_id = true;
	}
	if (r.open.size() == 1 && std::strcmp(name, "action") == 0)
		r.actions.back().end = end;
	if (r.open.empty()) {
		r.empty_root = r.count() == 0;
		r.root_close = r.empty_root ? r.root_begin : r.at();
		r.root_empty_end = end;
	}
}

void character_data(void* data, const XML_Char* chars, int length)
{
	Reading& r = *static_cast<Reading*>(data);
	if (r.in_unique_id && (r.open.size() == 3 || r.in_cdata))
		r.unique_id.append(chars, size_t(length));
}

void start_cdata(void* data)
{
	static_cast<Reading*>(data)->in_cdata = true;
}

void end_cdata(void* data)
{
	static_cast<Reading*>(data)->in_cdata = false;
}

void start_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
	static_cast<Reading*>(data)->in_doctype = true;
}

void end_doctype(void* data)
{
	static_cast<Reading*>(data)->in_doctype = false;
}

// A document type that declares entities is refused: what the text means
// would then hang on declarations this file's merge cannot keep track of.
void entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                        const XML_Char*, const XML_Char*, const XML_Char*)
{
	Reading& r = *static_cast<Reading*>(data);
	const size_t declared = r.text.rfind("<!ENTITY", r.at());
	r.fail(declared == std::string::npos ? r.at() : declared,
	       "a document type that declares entities");
}

// Called after a parameter entity reference, and after a document type
// with an external subset, which is not read. The former is refused like
// an entity declaration; the latter changes nothing kept here.
int not_standalone(void* data)
{
	Reading& r = *static_cast<Reading*>(data);
	const size_t at = r.at();
	if (at < r.text.size() && r.text[at] == '%') {
		r.fail(at, "a document type that declares entities");
		return 0;
	}
	return 1;
}

// A reference to an entity no declaration gives (expat only passes such
// a one on when the document type may declare it elsewhere).
void skipped_entity(void* data, const XML_Char* name, int /*is_parameter_entity*/)
{
	Reading& r = *static_cast<Reading*>(data);
	r.fail(r.at(), std::string("an unknown entity &") + name + ";");
}

// What is wrong at the fault expat found at byte `at`, in this program's
// own words where it has them (they reach the user in integrate's
// messages); otherwise expat's.
std::string fault(const Reading& r, XML_Error code, size_t at)
{
	const std::string& text = r.text;
	switch (code) {
		case XML_ERROR_NO_ELEMENTS:
			if (!r.open.empty())
				return "the file ends inside <" + r.open.back() + ">";
			return "no root element";
		case XML_ERROR_TAG_MISMATCH:
			return "</" + r.name_at(at) + "> closes <" + (r.open.empty() ? "" : r.open.back()) +
			       ">";
		case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return "content after the root element";
		case XML_ERROR_UNDEFINED_ENTITY: {
			// In content expat points at the reference, in an attribute
			// value at its tag: the first reference from there that names
			// no predefined entity and no character.
			static const char* const kPredefined[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"};
			for (size_t amp = text.find('&', at); amp != std::string::npos;
			     amp = text.find('&', amp + 1)) {
				const std::string ref = r.reference_at(amp);
				if (ref.size() < 3 || ref[1] == '#' ||
				    std::find(std::begin(kPredefined), std::end(kPredefined), ref) !=
				        std::end(kPredefined))
					continue;
				return "an unknown entity " + ref;
			}
			break;
		}
		case XML_ERROR_BAD_CHAR_REF: {
			const std::string ref = r.reference_at(at);
			if (!ref.empty())
				return "a bad character reference " + ref;
			break;
		}
		case XML_ERROR_DUPLICATE_ATTRIBUTE:
			return "the attribute " + r.name_at(at) + " is given twice";
		case XML_ERROR_UNCLOSED_CDATA_SECTION: return "unterminated CDATA section";
		case XML_ERROR_UNCLOSED_TOKEN:
			if (text.compare(at, 4, "<!--") == 0)
				return "unterminated comment";
			if (text.compare(at, 9, "<![CDATA[") == 0)
				return "unterminated CDATA section";
			if (text.compare(at, 2, "<?") == 0)
				return "unterminated processing instruction";
			if (r.in_doctype || text.compare(at, 9, "<!DOCTYPE") == 0)
				return "unterminated document type";
			if (text.compare(at, 1, "<") == 0)
				return "an unterminated tag";
			break;
		default: break;
	}
	if (code == XML_ERROR_INVALID_TOKEN || code == XML_ERROR_SYNTAX) {
		if (r.in_doctype)
			return "a bad declaration in the document type";
		// Expat points at the byte it could not take. Inside a start tag
		// that is a value without quotes, or a '<' in a quoted one.
		const size_t tag = at == 0 ? std::string::npos : text.rfind('<', at - 1);
		const size_t tag_end = at == 0 ? std::string::npos : text.rfind('>', at - 1);
		const bool in_tag =
		    tag != std::string::npos && (tag_end == std::string::npos || tag_end < tag);
		if (!in_tag && !r.root_seen)
			return "text before the root element";
		if (in_tag && at < text.size()) {
			char quote = 0;
			for (size_t i = tag + 1; i < at; ++i) {
				if (quote == 0 && (text[i] == '"' || text[i] == '\''))
					quote = text[i];
				else if (text[i] == quote)
					quote = 0;
			}
			if (quote != 0 && text[at] == '<')
				return "a '<' inside an attribute value";
			size_t before = at;
			while (before > tag && is_blank(text[before - 1]))
				--before;
			if (quote == 0 && before > tag && text[before - 1] == '=') {
				size_t name_end = before - 1;
				while (name_end > tag && is_blank(text[name_end - 1]))
					--name_end;
				size_t name_begin = name_end;
				while (name_begin > tag && is_name_char(text[name_begin - 1]))
					--name_begin;
				return "a quoted value was expected for " +
				       text.substr(name_begin, name_end - name_begin);
			}
		}
	}
	return XML_ErrorString(code);
}

} // namespace

status_t ThunarActions::parse(const std::string& text, std::string* error)
{
	text_.clear();
	actions_.clear();
	Reading r(text);
	// The file is read as UTF-8 whatever it declares, so that its byte
	// positions are those of the text the merge writes.
	r.parser = XML_ParserCreate("UTF-8");
	if (r.parser == nullptr) {
		*error = "line 1: out of memory";
		return B_NO_MEMORY;
	}
	XML_SetUserData(r.parser, &r);
	XML_SetElementHandler(r.parser, start_element, end_element);
	XML_SetCharacterDataHandler(r.parser, character_data);
	XML_SetCdataSectionHandler(r.parser, start_cdata, end_cdata);
	XML_SetDoctypeDeclHandler(r.parser, start_doctype, end_doctype);
	XML_SetEntityDeclHandler(r.parser, entity_declaration);
	XML_SetNotStandaloneHandler(r.parser, not_standalone);
	XML_SetSkippedEntityHandler(r.parser, skipped_entity);
	XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);

	bool ok = text.size() <= size_t(INT_MAX);
	if (!ok) {
		r.error = "the file is too large";
	} else if (XML_Parse(r.parser, text.data(), int(text.size()), XML_TRUE) != XML_STATUS_OK) {
		ok = false;
		if (r.error.empty()) {
			// -1 when expat knows no position: the end of the text.
			const XML_Index at = XML_GetCurrentByteIndex(r.parser);
			r.error_at = at < 0 ? text.size() : size_t(at);
			r.error = fault(r, XML_GetErrorCode(r.parser), r.error_at);
		}
	}
	XML_ParserFree(r.parser);
	if (!ok) {
		size_t line = 1;
		for (size_t i = 0; i < r.error_at && i < text.size(); ++i)
			line += text[i] == '\n' ? 1 : 0;
		*error = "line " + std::to_string(line) + ": " + r.error;
		return B_BAD_VALUE;
	}

	for (const Reading::Found& found : r.actions) {
		Action action;
		action.begin = found.begin;
		action.end = found.end;
		action.unique_id = found.unique_id;
		const size_t line_start = text.rfind('\n', action.begin == 0 ? 0 : action.begin - 1);
		const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
		const size_t line_end = text.find('\n', action.end);
		const size_t to = line_end == std::string::npos ? text.size() : line_end;
		action.whole_lines = line_end != std::string::npos &&
		                     only_blanks(text, from, action.begin) &&
		                     only_blanks(text, action.end, to);
		action.span_begin = action.whole_lines ? from : action.begin;
		action.span_end = action.whole_lines ? to + 1 : action.end;
		actions_.push_back(action);
	}
	text_ = text;
	empty_root_ = r.empty_root;
	empty_root_end_ = r.root_empty_end;
	insert_at_ = r.root_close;
	insert_line_ = false;
	if (!r.empty_root) {
		const size_t root_close = r.root_close;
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
			// In place: the blanks that share its lines stay as they are.
			out.append(text_, action.span_begin, action.begin - action.span_begin);
			out += mine.element;
			out.append(text_, action.end, action.span_end - action.end);
			break;
		}
	}
	std::string added;
	for (const Owned& mine : owned) {
		if (placed.insert(mine.unique_id).second)
			added += "\t" + mine.element + "\n";
	}
	if (empty_root_ && !added.empty()) {
		// The tag keeps its attributes and blanks: only its "/>" becomes
		// ">", and the actions and the closing tag follow it.
		out.append(text_, at, empty_root_end_ - 2 - at);
		out += ">\n" + added + "</actions>";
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
