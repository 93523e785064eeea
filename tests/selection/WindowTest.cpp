// The selection window in the Copy build, in process with the headless
// backend: the view tree and its geometry, the trace of the constructor,
// messages that are traced and dropped, the window's status reporter and
// the transfer over lists of unequal length.
#include <gtest/gtest.h>

#include <Application.h>
#include <Button.h>
#include <CheckBox.h>
#include <List.h>
#include <Message.h>
#include <String.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PK_window.h"
#include "TempDir.h"

namespace {

using wellkit::test::TempDir;

// Two parallel lists of heap strings, freed with the fixture.
class WindowTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(boot().ok());
		// No settings file in this boot volume, so every window opens at the
		// origin. The platform reads the boot volume's place once, so every
		// test shares one.
		setenv("WELLKIT_BOOT", boot().path().c_str(), 1);
		setenv("WELLKIT_UI", "headless", 1);
		unsetenv("WELLKIT_INPUT");
	}
	void TearDown() override { clear(); }

	// Frees the strings and empties both lists.
	void clear()
	{
		for (BList* list : {&names_, &values_}) {
			for (int32 i = 0; i < list->CountItems(); i++)
				delete static_cast<BString*>(list->ItemAt(i));
			list->MakeEmpty();
		}
	}

	void add(std::vector<const char*> names, std::vector<const char*> values)
	{
		for (const char* name : names)
			names_.AddItem(new BString(name));
		for (const char* value : values)
			values_.AddItem(new BString(value));
	}

	static TempDir& boot()
	{
		static TempDir dir;
		return dir;
	}

	BList names_{5};
	BList values_{5};
};

struct ViewRow {
	const char* kind;
	const char* name;
	BRect frame;
	const char* label; // a control's label, a string view's text
	uint32 command;
};

TEST_F(WindowTest, BuildsOneRowPerPairAndPlacesTheButtonsBelow)
{
	add({"Author", "Comment", "Title"}, {"Ann", "", "Notes"});
	BString fileName("notes.txt");
	testing::internal::CaptureStdout();
	PK_window* window = new PK_window(&names_, &values_, &fileName);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window constructor()\n"
	                                                  "attribute: Author\nvalue: Ann\n\n"
	                                                  "attribute: Comment\nvalue: \n\n"
	                                                  "attribute: Title\nvalue: Notes\n\n");
	EXPECT_EQ(fileName, "File:        notes.txt");
	EXPECT_STREQ(window->Title(), "Attribute Copy");
	EXPECT_EQ(window->Frame(), BRect(0, 0, 380, 170));
	EXPECT_EQ(window->Flags(), static_cast<uint32>(B_NOT_ZOOMABLE | B_NOT_RESIZABLE));
	EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
	EXPECT_EQ(window->Workspaces(), static_cast<uint32>(B_CURRENT_WORKSPACE));

	ASSERT_EQ(window->CountChildren(), 1);
	BView* main = window->ChildAt(0);
	EXPECT_STREQ(main->Name(), "main");
	EXPECT_EQ(main->Frame(), BRect(0, 0, 380, 170));
	EXPECT_EQ(main->ViewColor(), (rgb_color{200, 200, 200, 0}));
	EXPECT_EQ(main->ResizingMode(), static_cast<uint32>(B_FOLLOW_ALL_SIDES));
	EXPECT_EQ(main->Flags(), static_cast<uint32>(B_NAVIGABLE));

	const ViewRow rows[] = {
	    {"string", "about", BRect(10, 10, 380, 30), "File:        notes.txt", 0},
	    {"text", "attr", BRect(10, 40, 330, 60), "Author", kTextEditedCommand},
	    {"box", "aaa", BRect(340, 40, 360, 60), "bbb", 0},
	    {"text", "attr", BRect(10, 70, 330, 90), "Comment", kTextEditedCommand},
	    {"box", "aaa", BRect(340, 70, 360, 90), "bbb", 1},
	    {"text", "attr", BRect(10, 100, 330, 120), "Title", kTextEditedCommand},
	    {"box", "aaa", BRect(340, 100, 360, 120), "bbb", 2},
	    {"button", "about", BRect(10, 130, 60, 150), "About", kAboutCommand},
	    {"button", "tick", BRect(140, 130, 240, 150), "Invert Selection", kInvertCommand},
	    {"button", "about", BRect(250, 130, 300, 150), "Cancel", kCancelCommand},
	    {"button", "about", BRect(310, 130, 360, 150), "Copy", 'copy'},
	};
	ASSERT_EQ(main->CountChildren(), static_cast<int32>(sizeof(rows) / sizeof(rows[0])));
	const char* texts[] = {"Ann", "", "Notes"};
	int textRow = 0;
	for (int32 i = 0; i < main->CountChildren(); i++) {
		const ViewRow& row = rows[i];
		BView* view = main->ChildAt(i);
		SCOPED_TRACE(i);
		EXPECT_STREQ(view->Name(), row.name);
		EXPECT_EQ(view->Frame(), row.frame);
		EXPECT_EQ(view->ResizingMode(), static_cast<uint32>(B_FOLLOW_LEFT | B_FOLLOW_TOP));
		const std::string kind = row.kind;
		if (kind == "string") {
			EXPECT_EQ(view->Flags(), static_cast<uint32>(B_WILL_DRAW));
			EXPECT_STREQ(static_cast<BStringView*>(view)->Text(), row.label);
			continue;
		}
		EXPECT_EQ(view->Flags(), static_cast<uint32>(B_WILL_DRAW | B_NAVIGABLE));
		BControl* control = dynamic_cast<BControl*>(view);
		ASSERT_NE(control, nullptr);
		EXPECT_STREQ(control->Label(), row.label);
		EXPECT_EQ(control->Command(), row.command);
		if (kind == "text") {
			BTextControl* text = static_cast<BTextControl*>(view);
			EXPECT_STREQ(text->Text(), texts[textRow++]);
			EXPECT_FALSE(text->IsEnabled());
			EXPECT_EQ(text->Divider(), 90);
		} else if (kind == "box") {
			EXPECT_NE(dynamic_cast<BCheckBox*>(view), nullptr);
			EXPECT_EQ(control->Value(), B_CONTROL_OFF);
		} else {
			EXPECT_NE(dynamic_cast<BButton*>(view), nullptr);
		}
	}

	testing::internal::CaptureStdout();
	window->Lock();
	window->Quit();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "window destructor\n");
}

TEST_F(WindowTest, NamesWithoutValuesMakeNoRowButTakeTheirBand)
{
	add({"A", "B", "C", "D"}, {"1", "2"});
	BString fileName("f");
	testing::internal::CaptureStdout();
	PK_window* window = new PK_window(&names_, &values_, &fileName);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Window constructor()\n"
	          "attribute: A\nvalue: 1\n\n"
	          "attribute: B\nvalue: 2\n\n"
	          "Attribute names and values do -not- add up !!\nattribute: C\nvalue: \n\n"
	          "Attribute names and values do -not- add up !!\nattribute: D\nvalue: \n\n");
	EXPECT_EQ(window->Frame(), BRect(0, 0, 380, 200));
	BView* main = window->ChildAt(0);
	ASSERT_EQ(main->CountChildren(), 1 + 2 * 2 + 4);
	EXPECT_EQ(main->ChildAt(5)->Frame(), BRect(10, 160, 60, 180));

	testing::internal::CaptureStdout();
	window->Lock();
	window->Quit();
	testing::internal::GetCapturedStdout();
}

// Sends the window one message the way its thread would: with the window
// locked. Returns what it printed. A message that closes the window leaves
// nothing to unlock.
std::string deliver(PK_window* window, uint32 code, bool closes = false)
{
	BMessage message(code);
	testing::internal::CaptureStdout();
	window->Lock();
	window->MessageReceived(&message);
	if (!closes)
		window->Unlock();
	return testing::internal::GetCapturedStdout();
}

bool traced_only(const std::string& out)
{
	return out.compare(0, 43, "window::MessageReceived()\nBMessage: what = ") == 0 &&
	       out.find("copy()") == std::string::npos;
}

TEST_F(WindowTest, RowsFollowTheirBoxesAndInvertSelection)
{
	add({"A", "B", "C"}, {"1", "2", "3"});
	BString fileName("f");
	testing::internal::CaptureStdout();
	PK_window* window = new PK_window(&names_, &values_, &fileName);
	testing::internal::GetCapturedStdout();
	BView* main = window->ChildAt(0);
	auto box = [main](int row) { return static_cast<BCheckBox*>(main->ChildAt(2 + 2 * row)); };
	auto text = [main](int row) { return static_cast<BTextControl*>(main->ChildAt(1 + 2 * row)); };
	auto state = [&]() {
		std::string shown;
		for (int row = 0; row < 3; row++)
			shown += std::to_string(box(row)->Value()) + (text(row)->IsEnabled() ? "e " : "d ");
		return shown;
	};

	// Codes that name no row, and a command of the Cut build, change nothing.
	for (uint32 code : {5u, 3u, 0xffffffffu, static_cast<uint32>('cutt'),
	                    static_cast<uint32>(kTextEditedCommand)}) {
		SCOPED_TRACE(code);
		EXPECT_TRUE(traced_only(deliver(window, code)));
		EXPECT_EQ(state(), "0d 0d 0d ");
	}

	// The platform flips a box before its message arrives.
	box(0)->SetValue(B_CONTROL_ON);
	deliver(window, 0);
	EXPECT_EQ(state(), "1e 0d 0d ");
	deliver(window, kInvertCommand);
	EXPECT_EQ(state(), "0d 1e 1e ");
	deliver(window, kInvertCommand);
	EXPECT_EQ(state(), "1e 0d 0d ");
	box(0)->SetValue(B_CONTROL_OFF);
	deliver(window, 0);
	EXPECT_EQ(state(), "0d 0d 0d ");

	// Cancel closes the window, which deletes itself. Without a settings
	// folder nothing is written and no folder is made.
	ASSERT_TRUE(wellkit::test::remove_tree(boot().path() + "/home/config/settings"));
	EXPECT_NE(deliver(window, kCancelCommand, true).find("window destructor\n"), std::string::npos);
	struct stat st;
	EXPECT_NE(stat((boot().path() + "/home/config/settings").c_str(), &st), 0);
}

TEST_F(WindowTest, InvertSelectionWithoutRowsOnlyTraces)
{
	BString fileName("empty");
	testing::internal::CaptureStdout();
	PK_window* window = new PK_window(&names_, &values_, &fileName);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window constructor()\n");
	EXPECT_EQ(window->Frame(), BRect(0, 0, 380, 80));
	EXPECT_EQ(window->ChildAt(0)->ChildAt(1)->Frame(), BRect(10, 40, 60, 60));
	std::string out = deliver(window, kInvertCommand);
	EXPECT_TRUE(traced_only(out)) << out;
	EXPECT_NE(out.find("0x73616c6c"), std::string::npos) << out;
	deliver(window, kCancelCommand, true);
}

TEST_F(WindowTest, ReporterKnowsOnlyTheFirstTwelveCodes)
{
	BString fileName("f");
	testing::internal::CaptureStdout();
	PK_window* window = new PK_window(&names_, &values_, &fileName);
	testing::internal::GetCapturedStdout();
	struct Case {
		status_t code;
		const char* text; // what the window's reporter adds after the label
	};
	const Case cases[] = {
	    {B_OK, "B_OK \n"},
	    {B_PERMISSION_DENIED, "B_PERMISSION_DENIED \n"},
	    {B_FILE_EXISTS, "B_FILE_EXISTS \n"},
	    // Known to the free reporter, not to the window's.
	    {B_BAD_INDEX, ""},
	    {B_BAD_TYPE, ""},
	    {B_NAME_NOT_FOUND, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		testing::internal::CaptureStdout();
		window->error_check("node->RemoveAttr(): ", c.code);
		fflush(stdout);
		EXPECT_EQ(testing::internal::GetCapturedStdout(),
		          std::string("node->RemoveAttr(): ") + c.text);
	}
	deliver(window, kCancelCommand, true);
}

TEST_F(WindowTest, TransferReportsANameWithoutValueWithTheHeldPair)
{
	// Names without values make no row; the transfer reports each of them
	// with the pair it last took, or two empty strings before the first.
	struct Case {
		const char* what;
		std::vector<const char*> names;
		std::vector<const char*> values;
		int ticked; // the row that is ticked, or -1
		std::string out;
	};
	const std::string mismatch = "Attribute names and values do -not- add up !!\n";
	const Case cases[] = {
	    {"after a pair was taken",
	     {"A", "B", "C"},
	     {"1", "2"},
	     0,
	     "copy()\nattribute: A\nvalue: 1\n\nadded strings 'A' and '1' to clipboard.\n"
	     "bool of checkbox was false.\n" +
	         mismatch + "attribute: A\nvalue: 1\n\n"},
	    {"before any pair was taken",
	     {"A", "B"},
	     {"1"},
	     -1,
	     "copy()\nbool of checkbox was false.\n" + mismatch + "attribute: \nvalue: \n\n"},
	};
	BApplication* app = new BApplication("application/x-vnd.Korvendal-Dupwell");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		clear();
		add(c.names, c.values);
		BString fileName("f");
		testing::internal::CaptureStdout();
		PK_window* window = new PK_window(&names_, &values_, &fileName);
		testing::internal::GetCapturedStdout();
		if (c.ticked >= 0) {
			window->Lock();
			static_cast<BCheckBox*>(window->ChildAt(0)->ChildAt(2 + 2 * c.ticked))
			    ->SetValue(B_CONTROL_ON);
			window->Unlock();
		}
		testing::internal::CaptureStdout();
		window->Lock();
		window->copy();
		window->Unlock();
		fflush(stdout);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
		deliver(window, kCancelCommand, true);
	}
	delete app;
}

} // namespace
