// A program for the input script tests: builds a window laid out like the
// selection window (three rows, four buttons) and reacts to its controls
// the way that window does, tracing each message on standard output.
// With the argument "alert-first" it runs a two-button alert on the main
// thread before building the window; with "rows" it builds instead a
// window whose rows are named by string views beside their controls.
// Exits with 3 when the input script fell short, as the host does.
#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <OS.h>
#include <StringView.h>
#include <TextControl.h>
#include <UserInput.h>
#include <View.h>
#include <Window.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32 kFollow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

class ProbeWindow : public BWindow {
public:
	ProbeWindow()
	    : BWindow(BRect(0, 0, 400, 400), "Attribute Copy", B_TITLED_WINDOW,
	              B_NOT_ZOOMABLE | B_NOT_RESIZABLE)
	{
		const char* names[] = {"Comment", "Keywords", "Empty"};
		const char* values[] = {"hello", "a b", ""};
		BView* main = new BView(BRect(0, 0, 400, 400), "main", B_FOLLOW_ALL_SIDES, B_NAVIGABLE);
		main->SetViewColor(200, 200, 200, 0);
		main->AddChild(new BStringView(BRect(10, 10, 380, 30), "about", "File:        notes.txt",
		                               kFollow, B_WILL_DRAW));
		int32 n = 0;
		for (; n < 3; n++) {
			const float top = 40 + 30 * n;
			BTextControl* text =
			    new BTextControl(BRect(10, top, 330, top + 20), "attr", names[n], values[n],
			                     new BMessage('blah'), kFollow, kControlFlags);
			BCheckBox* box = new BCheckBox(BRect(340, top, 360, top + 20), "aaa", "bbb",
			                               new BMessage(n), kFollow, kControlFlags);
			box->SetValue(B_CONTROL_OFF);
			text->SetEnabled(false);
			text->SetDivider(90);
			texts_.push_back(text);
			boxes_.push_back(box);
			main->AddChild(text);
			main->AddChild(box);
		}
		const float top = 40 + 30 * n;
		struct {
			float left, right;
			const char* name;
			const char* label;
			uint32 what;
		} buttons[] = {
		    {10, 60, "about", "About", 'abou'},
		    {140, 240, "tick", "Invert Selection", 'sall'},
		    {250, 300, "about", "Cancel", 'canc'},
		    {310, 360, "about", "Copy", 'copy'},
		};
		for (const auto& b : buttons)
			main->AddChild(new BButton(BRect(b.left, top, b.right, top + 20), b.name, b.label,
			                           new BMessage(b.what), kFollow, kControlFlags));
		AddChild(main);
		ResizeTo(380, 80 + 30 * n);
	}
	~ProbeWindow() override { printf("window destructor\n"); }

	void MessageReceived(BMessage* message) override
	{
		const uint32 what = message->what;
		if (what < boxes_.size()) {
			printf("row %u\n", static_cast<unsigned>(what));
			texts_[what]->SetEnabled(boxes_[what]->Value() == B_CONTROL_ON);
			return;
		}
		printf("message '%c%c%c%c'\n", static_cast<char>(what >> 24), static_cast<char>(what >> 16),
		       static_cast<char>(what >> 8), static_cast<char>(what));
		switch (what) {
			case 'abou':
				printf("about answered %d\n",
				       static_cast<int>((new BAlert(NULL, "Dupwell v001\n\n", "Oki"))->Go()));
				break;
			case 'sall':
				for (size_t i = 0; i < boxes_.size(); i++) {
					const bool on = boxes_[i]->Value() == B_CONTROL_ON;
					boxes_[i]->SetValue(on ? B_CONTROL_OFF : B_CONTROL_ON);
					texts_[i]->SetEnabled(!on);
				}
				break;
			case 'copy':
				for (size_t i = 0; i < boxes_.size(); i++)
					if (boxes_[i]->Value() == B_CONTROL_ON)
						printf("copy %s=%s\n", texts_[i]->Label(), texts_[i]->Text());
				Quit();
				break;
			case 'canc': Quit(); break;
		}
	}

	void Quit() override
	{
		printf("quit at (%g,%g)\n", static_cast<double>(Frame().left),
		       static_cast<double>(Frame().top));
		BWindow::Quit();
	}

private:
	std::vector<BTextControl*> texts_;
	std::vector<BCheckBox*> boxes_;
};

// Rows named by a string view on their left: "Size" with a field and a
// box, "Twice" with two boxes, "Same" twice with a box each, "Lonely"
// with nothing beside it, "Locked" with a disabled box. A box's message ticks or unticks its row;
// the field is enabled while its box is ticked.
class RowsWindow : public BWindow {
public:
	RowsWindow()
	    : BWindow(BRect(0, 0, 380, 190), "Rows", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_NOT_RESIZABLE)
	{
		BView* main = new BView(BRect(0, 0, 380, 190), "main", B_FOLLOW_ALL_SIDES, B_NAVIGABLE);
		const char* labels[] = {"Size", "Twice", "Same", "Same", "Lonely", "Locked"};
		for (int32 n = 0; n < 6; n++) {
			const float top = 10 + 30 * n;
			main->AddChild(new BStringView(BRect(10, top, 80, top + 20), "label", labels[n],
			                               kFollow, B_WILL_DRAW));
			if (n == 0) {
				field_ = new BTextControl(BRect(90, top, 330, top + 20), "field", NULL, "10", NULL,
				                          kFollow, kControlFlags);
				field_->SetEnabled(false);
				main->AddChild(field_);
			}
			if (n == 1)
				main->AddChild(new BCheckBox(BRect(300, top, 320, top + 20), "box", NULL,
				                             new BMessage(n), kFollow, kControlFlags));
			if (n != 4) {
				BCheckBox* box = new BCheckBox(BRect(340, top, 360, top + 20), "box", NULL,
				                               new BMessage(n), kFollow, kControlFlags);
				if (n == 0)
					size_box_ = box;
				box->SetEnabled(n != 5);
				main->AddChild(box);
			}
		}
		AddChild(main);
	}

	void MessageReceived(BMessage* message) override
	{
		printf("box %u\n", static_cast<unsigned>(message->what));
		if (message->what == 0)
			field_->SetEnabled(size_box_->Value() == B_CONTROL_ON);
	}

	void Quit() override
	{
		printf("quit with size %s\n", field_->Text());
		BWindow::Quit();
	}

private:
	BTextControl* field_ = nullptr;
	BCheckBox* size_box_ = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	if (argc > 1 && strcmp(argv[1], "alert-first") == 0) {
		BAlert* offer = new BAlert("Dupwell", "I could try to move myself", "Don't move", "Move",
		                           NULL, B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
		printf("offer answered %d\n", static_cast<int>(offer->Go()));
	}
	BWindow* window = nullptr;
	if (argc > 1 && strcmp(argv[1], "rows") == 0)
		window = new RowsWindow();
	else
		window = new ProbeWindow();
	window->Lock();
	window->Show();
	const thread_id thread = window->Thread();
	window->Unlock();
	status_t exit_value = B_OK;
	(void)wait_for_thread(thread, &exit_value);
	printf("done\n");
	return wellkit::input_script_fell_short() ? 3 : 0;
}
