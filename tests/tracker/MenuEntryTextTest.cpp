// The names and quoting of the menu entries.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <TextEscaping.h>

#include "MenuEntryText.h"

namespace wellkit {
namespace {

TEST(MenuEntryTextTest, IdsAreSafeAndDistinct)
{
	EXPECT_EQ(menu_entry_id("Dupwell"), "Dupwell");
	EXPECT_EQ(menu_entry_id("a b_c/é"), "a_20b_5Fc_2F_C3_A9");
	std::set<std::string> ids;
	for (const char* name : {"a_20b", "a b", "a_5F20b", "a-b", "a.b", "a_b"})
		EXPECT_TRUE(ids.insert(menu_entry_id(name)).second) << name;
}

// The add-ons wellkit ships are labelled by their action, with an ellipsis
// where it opens a window, and named in the tooltip; any other add-on is
// labelled with its own name.
TEST(MenuEntryTextTest, EntriesSayWhatTheyDo)
{
	struct Case {
		std::string name, label, tooltip_start;
	};
	const Case cases[] = {
	    {"Snipwell", "Cut Attributes\u2026", "Snipwell: "},
	    {"Dupwell", "Copy Attributes\u2026", "Dupwell: "},
	    {"Dropwell", "Paste Attributes", "Dropwell: "},
	    {"My Add-on", "My Add-on", "My Add-on: "},
	    {"dropwell", "dropwell", "dropwell: "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const MenuEntry entry = menu_entry_for(c.name, "/usr/bin/wellkit", "icon");
		EXPECT_EQ(entry.name, c.name);
		EXPECT_EQ(entry.label, c.label);
		EXPECT_EQ(entry.tooltip.compare(0, c.tooltip_start.size(), c.tooltip_start), 0)
		    << entry.tooltip;
		EXPECT_TRUE(is_plain_text(entry.label) && is_plain_text(entry.tooltip));
		EXPECT_EQ(entry.host, "/usr/bin/wellkit");
		EXPECT_EQ(entry.icon, "icon");
		EXPECT_FALSE(entry.installed);
	}
	std::set<std::string> labels;
	for (const MenuWording& wording : kMenuWordings)
		EXPECT_TRUE(labels.insert(wording.label).second) << wording.label;
}

TEST(MenuEntryTextTest, MenuTextIsUtf8WithoutControlCharacters)
{
	struct Case {
		std::string text;
		bool ok;
	};
	const Case cases[] = {
	    {"Dupwell 'x' \"$y\" `z` %d \\", true},
	    {"Zürich ✓ 𝄞", true},
	    {"new\nline", false},
	    {"tab\t", false},
	    {"del\x7f", false},
	    {"\xc3", false},
	    {"\xc0\xaf", false},
	    {"\xed\xa0\x80", false},
	    {"\xc2\x85", false},
	    {"\xf4\x90\x80\x80", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(is_plain_text(c.text), c.ok) << c.text;
}

TEST(MenuEntryTextTest, Quoting)
{
	EXPECT_EQ(shell_quoted("it's $x"), "'it'\\''s $x'");
	EXPECT_EQ(exec_quoted("a \"b\" `c` $d \\e 100%"), "\"a \\\"b\\\" \\`c\\` \\$d \\\\e 100%%\"");
	EXPECT_EQ(key_file_value(" a\\b "), "\\sa\\\\b ");
	EXPECT_EQ(xml_text("a<b>&c"), "a&lt;b&gt;&amp;c");
}

} // namespace
} // namespace wellkit
