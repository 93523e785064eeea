// The uca.xml reader and merge: ours added, replaced and taken out while
// every other byte stays, and files that are not well-formed refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ThunarActions.h"

namespace wellkit {
namespace {

// Drives ThunarActions with texts held in memory and, where present, with the file Thunar
// installs. The path is the same throughout: parse() takes the text and gives a status with an
// error message, then merged() returns the new text for an id prefix and a list of owned actions,
// and unique_ids() tells which actions a text holds. Results are compared byte by byte or parsed
// again, so that a merge must yield something the reader itself accepts. The two actions here are
// the ones the tests hand over as ours.
const char kOursA[] = "<action><unique-id>wellkit-A</unique-id><name>A</name></action>";
const char kOursB[] = "<action><unique-id>wellkit-B</unique-id><name>B</name></action>";

// The list handed to merged() is the full set of ours that should remain: an id with the prefix
// that is missing from the list is taken out, and one in the list that is missing from the text is
// added.
TEST(ThunarActionsTest, MergesOursAndKeepsEverythingElse)
{
	const std::vector<ThunarActions::Owned> a = {{"wellkit-A", kOursA}};
	const std::vector<ThunarActions::Owned> ab = {{"wellkit-A", kOursA}, {"wellkit-B", kOursB}};
	const std::vector<ThunarActions::Owned> none;
	// A foreign action with an entity and a self-closing element. If the merge wrote the document
	// out anew from parsed values, these spellings could change and the comparison would show it.
	const std::string mine = "<action><unique-id>12-1</unique-id><x a=\"&gt;\"/></action>";
	struct Case {
		const char* what;
		std::string text;
		// An empty list asks for removal only.
		std::vector<ThunarActions::Owned> owned;
		std::string expected;
	};
	// Matching works on the decoded id: CDATA "wellkit-" followed by &#65; reads as wellkit-A, so
	// that action is replaced and not added a second time. The prefix must stand at the start,
	// which is why wellkit-Old goes while mywellkit-A stays. A new action goes on its own line
	// after a tab, but a replaced one keeps the indentation it had.
	const Case cases[] = {
	    {"added before </actions>, on a line of its own",
	     "<?xml version=\"1.0\"?>\n<actions>\n  " + mine + "\n</actions>\n", a,
	     "<?xml version=\"1.0\"?>\n<actions>\n  " + mine + "\n\t" + kOursA + "\n</actions>\n"},
	    {"replaced in place, then nothing changes",
	     "<actions>\n\t<action><unique-id>wellkit-A</unique-id></action>\n" + mine +
	         "\n</actions>\n",
	     a, "<actions>\n\t" + std::string(kOursA) + "\n" + mine + "\n</actions>\n"},
	    {"replaced in place, its indentation and the blanks after it kept",
	     "<actions>\n  <action><unique-id>wellkit-A</unique-id></action>\t\n</actions>\n", a,
	     "<actions>\n  " + std::string(kOursA) + "\t\n</actions>\n"},
	    {"already right: the very same bytes",
	     "<actions>\n" + mine + "\n\t" + kOursA + "\n</actions>", a,
	     "<actions>\n" + mine + "\n\t" + kOursA + "\n</actions>"},
	    {"one line: ours goes on a line of its own", "<actions>" + mine + "</actions>", a,
	     "<actions>" + mine + "\n\t" + kOursA + "\n</actions>"},
	    {"ours taken out, duplicates and stale ones too",
	     "<actions>\n\t" + std::string(kOursA) + "\n" + mine + "\n\t" + kOursA + "\n\t" +
	         "<action><unique-id>wellkit-Old</unique-id></action>\n</actions>\n",
	     none, "<actions>\n" + mine + "\n</actions>\n"},
	    {"the id through CDATA and references",
	     "<actions>\n<action><unique-id><![CDATA[wellkit-]]>&#65;</unique-id></action>\n</actions>",
	     ab, "<actions>\n" + std::string(kOursA) + "\n\t" + kOursB + "\n</actions>"},
	    {"an empty root", "<?xml version=\"1.0\"?>\n<!-- c -->\n<actions/>\n", a,
	     "<?xml version=\"1.0\"?>\n<!-- c -->\n<actions>\n\t" + std::string(kOursA) +
	         "\n</actions>\n"},
	    {"an empty root, nothing to add", "<actions/>", none, "<actions/>"},
	    {"an empty root keeps its attributes and blanks", "<actions xml:lang=\"de\"\n         />\n",
	     a, "<actions xml:lang=\"de\"\n         >\n\t" + std::string(kOursA) + "\n</actions>\n"},
	    {"a byte order mark, a document type, comments and unknown elements",
	     "\xef\xbb\xbf<!DOCTYPE actions>\n<actions>\n<!-- <action> -->\n<other>t&amp;</other>\n"
	     "</actions>\n<!-- end -->\n",
	     a,
	     "\xef\xbb\xbf<!DOCTYPE actions>\n<actions>\n<!-- <action> -->\n<other>t&amp;</other>\n\t" +
	         std::string(kOursA) + "\n</actions>\n<!-- end -->\n"},
	    {"a document type that declares elements and attributes, as Thunar's own file does",
	     "<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n  <!-- ]> -->\n"
	     "  <!ATTLIST name xml:lang CDATA \"]>&lt;action>\">\n]>\n<actions>\n</actions>\n",
	     a,
	     "<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n  <!-- ]> -->\n"
	     "  <!ATTLIST name xml:lang CDATA \"]>&lt;action>\">\n]>\n<actions>\n\t" +
	         std::string(kOursA) + "\n</actions>\n"},
	    {"a document type naming an outside definition, which is not read",
	     "<!DOCTYPE actions SYSTEM \"uca.dtd\">\n<actions>\n</actions>\n", a,
	     "<!DOCTYPE actions SYSTEM \"uca.dtd\">\n<actions>\n\t" + std::string(kOursA) +
	         "\n</actions>\n"},
	    {"a user's id that only looks like ours is theirs",
	     "<actions>\n<action><unique-id>mywellkit-A</unique-id></action>\n</actions>\n", none,
	     "<actions>\n<action><unique-id>mywellkit-A</unique-id></action>\n</actions>\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ThunarActions actions;
		std::string error;
		// Stops the test when the text is refused, since a merge of something that was not parsed
		// would say nothing.
		ASSERT_EQ(actions.parse(c.text, &error), B_OK) << error;
		const std::string merged = actions.merged("wellkit-", c.owned);
		EXPECT_EQ(merged, c.expected);
		// Merging the result again changes nothing.
		ThunarActions again;
		// Uses a fresh reader, so the second merge depends on the merged text alone and not on
		// anything the first reader kept.
		ASSERT_EQ(again.parse(merged, &error), B_OK) << error;
		EXPECT_EQ(again.merged("wellkit-", c.owned), merged);
	}
}

// Both the status and the exact message are checked, as the line number in it is what leads a user
// to the damaged spot.
TEST(ThunarActionsTest, RefusesWhatIsNotAWellFormedActionsFile)
{
	struct Case {
		std::string text;
		const char* error;
	};
	const Case cases[] = {
	    {"", "line 1: no root element"},
	    {"<actions>\n<action></actio>\n</actions>", "line 2: </actio> closes <action>"},
	    {"<menu/>", "line 1: the root element is <menu>, not <actions>"},
	    {"<actions>\n<action>", "line 2: the file ends inside <action>"},
	    {"<actions></actions><actions/>", "line 1: content after the root element"},
	    {"<actions>&nbsp;</actions>", "line 1: an unknown entity &nbsp;"},
	    {"<actions>&#0;</actions>", "line 1: a bad character reference &#0;"},
	    {"<actions><!-- open</actions>", "line 1: unterminated comment"},
	    {"<!DOCTYPE a [<!ENTITY x \"y\">]><actions/>",
	     "line 1: a document type that declares entities"},
	    {"<!DOCTYPE a [\n<!ELEMENT a (b)*>\n%p;]><actions/>",
	     "line 3: a document type that declares entities"},
	    {"<!DOCTYPE a [<!ELEMENT a ANY><actions/>",
	     "line 1: a bad declaration in the document type"},
	    {"<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n  <!-- ]> -->\n"
	     "  <!ATTLIST name xml:lang CDATA \"]><action>\">\n]>\n<actions>\n</actions>\n",
	     "line 4: a bad declaration in the document type"},
	    {"<actions a=\"1\" a=\"2\"/>", "line 1: the attribute a is given twice"},
	    {"<actions>\n<a b=\"&amp;&x;\"/></actions>", "line 2: an unknown entity &x;"},
	    {"<!DOCTYPE actions SYSTEM \"uca.dtd\">\n<actions>&x;</actions>",
	     "line 2: an unknown entity &x;"},
	    {"<actions><![CDATA[x</actions>", "line 1: unterminated CDATA section"},
	    {"<actions a=1/>", "line 1: a quoted value was expected for a"},
	    {"text<actions/>", "line 1: text before the root element"},
	    {"<actions><a b=\"<\"/></actions>", "line 1: a '<' inside an attribute value"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		ThunarActions actions;
		std::string error;
		EXPECT_EQ(actions.parse(c.text, &error), B_BAD_VALUE);
		EXPECT_EQ(error, c.error);
	}
}

// The defaults Thunar installs (Debian's has a document type declaring its
// elements): read, ours added and taken out again, every byte of theirs
// kept.
TEST(ThunarActionsTest, MergesIntoThunarsInstalledDefaults)
{
	const char kDefaults[] = "/etc/xdg/Thunar/uca.xml";
	std::ifstream in(kDefaults, std::ios::binary);
	// Reads the machine's own file, so its absence skips the test instead of failing it.
	if (!in)
		GTEST_SKIP() << kDefaults << " is not there: Thunar is not installed";
	// The extra parentheses around the first argument keep this from being read as the declaration
	// of a function.
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ThunarActions actions;
	std::string error;
	ASSERT_EQ(actions.parse(text, &error), B_OK) << error;
	const std::vector<std::string> theirs = actions.unique_ids();
	EXPECT_FALSE(theirs.empty());
	// With none of ours in the file and none to add, the merge must hand back the very same bytes.
	EXPECT_EQ(actions.merged("wellkit-", {}), text);
	const std::string merged = actions.merged("wellkit-", {{"wellkit-A", kOursA}});
	// Searched from the end, so that an earlier mention, in a comment for example, is not taken
	// for the closing tag.
	const size_t close = text.rfind("</actions>");
	ASSERT_NE(close, std::string::npos);
	// Start of the line that holds the closing tag. For "<actions>\n</actions>\n" the tag is at 10
	// and the line end before it at 9, which gives 10. If there were no line end before it, npos +
	// 1 wraps to 0, the start of the text.
	const size_t line = text.rfind('\n', close) + 1;
	EXPECT_EQ(merged, text.substr(0, line) + "\t" + kOursA + "\n" + text.substr(line));
	ThunarActions again;
	ASSERT_EQ(again.parse(merged, &error), B_OK) << error;
	std::vector<std::string> ids = theirs;
	// Goes last because the new action is placed before the closing tag, after all of theirs; the
	// comparison covers the order too.
	ids.push_back("wellkit-A");
	EXPECT_EQ(again.unique_ids(), ids);
	// Taking ours out must also remove the tab and line end that came with it, or the text would
	// not match the installed file again.
	EXPECT_EQ(again.merged("wellkit-", {}), text);
}

// Damaged files: seeded random cuts, flips and insertions of a real file.
// Whatever the reader accepts, the merge keeps well-formed, with ours once.
TEST(ThunarActionsTest, DamagedFilesAreRefusedOrMergedSoundly)
{
	// Holds a foreign action and one of ours, along with an entity, a character reference, both
	// kinds of quotes and a CDATA section with a '<', so that random damage can hit each of these.
	const std::string seed =
	    "<?xml version=\"1.0\"?>\n<!-- c -->\n<actions>\n<action>\n\t<name>T &amp; "
	    "x</name>\n\t<unique-id>1-1</unique-id>\n\t<x a='1' b=\"&#x41;\"/>\n</action>\n"
	    "\t<action><unique-id>wellkit-A</unique-id><![CDATA[<]]></action>\n</actions>\n";
	// Mostly characters that mean something in markup, which makes a change more likely to disturb
	// the structure than random letters would.
	const char kBytes[] = "<>/&;!-?[]'\"= \nax#";
	// A fixed seed gives the same texts on each run. The values are used through % and not through
	// a library distribution, whose results may differ between standard libraries.
	std::mt19937 random(20261222u);
	const std::vector<ThunarActions::Owned> a = {{"wellkit-A", kOursA}};
	int accepted = 0;
	for (int round = 0; round < 3000; ++round) {
		std::string text = seed;
		// One to four changes, applied one after another to the same text.
		const int changes = 1 + int(random() % 4);
		// Cuts can use up the text, and the check for that keeps the next line from taking a
		// remainder by zero.
		for (int k = 0; k < changes && !text.empty(); ++k) {
			const size_t at = random() % text.size();
			switch (random() % 3) {
				// Removes 1 to 8 bytes; erase() stops at the end of the text when fewer are left.
				case 0: text.erase(at, 1 + random() % 8); break;
				// The subtraction leaves out the terminating null, so no null byte is put into the
				// text.
				case 1: text[at] = kBytes[random() % (sizeof(kBytes) - 1)]; break;
				default: text.insert(at, 1, kBytes[random() % (sizeof(kBytes) - 1)]);
			}
		}
		SCOPED_TRACE(text);
		ThunarActions actions;
		std::string error;
		if (actions.parse(text, &error) != B_OK) {
			// A refusal is a good result here, provided that its message still begins with the
			// place of the trouble.
			EXPECT_EQ(error.compare(0, 5, "line "), 0) << error;
			continue;
		}
		++accepted;
		// Both merges come from the same parsed object, first with ours and then with none, so the
		// first call must not change what the second one starts from.
		for (const auto& owned : {a, std::vector<ThunarActions::Owned>()}) {
			const std::string merged = actions.merged("wellkit-", owned);
			ThunarActions again;
			ASSERT_EQ(again.parse(merged, &error), B_OK) << error << "\n" << merged;
			const std::vector<std::string> ids = again.unique_ids();
			// Holds whatever the damage did to our action: if its id became a foreign one, ours is
			// added beside it, and if it is intact, it is replaced.
			EXPECT_EQ(std::count(ids.begin(), ids.end(), "wellkit-A"), owned.empty() ? 0 : 1)
			    << merged;
		}
	}
	// Without this the test would pass even if the reader refused all 3000 texts and no merge had
	// been tried.
	EXPECT_GT(accepted, 0);
}

} // namespace
} // namespace wellkit
