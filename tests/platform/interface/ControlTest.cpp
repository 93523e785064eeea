// Controls: what a click, typing and Enter do, enabled and disabled, and
// that setting a value sends nothing.
#include "KitTestSupport.h"

#include <Button.h>
#include <CheckBox.h>
#include <TextControl.h>
#include <UserInput.h>

namespace {

using kit_test::on_window_thread;

class ControlTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		window_ = new kit_test::RecordingWindow(record_);
		box_ = new BCheckBox(BRect(340, 40, 360, 60), "aaa", "bbb", new BMessage(2),
		                     B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
		button_ = new BButton(BRect(10, 130, 60, 150), "about", "About", new BMessage('abou'),
		                      B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
		text_ = new BTextControl(BRect(10, 40, 330, 60), "attr", "Comment", "hello",
		                         new BMessage('blah'), B_FOLLOW_LEFT | B_FOLLOW_TOP,
		                         B_WILL_DRAW | B_NAVIGABLE);
		window_->AddChild(text_);
		window_->AddChild(box_);
		window_->AddChild(button_);
		thread_ = kit_test::show(window_);
	}
	void TearDown() override
	{
		window_->Lock();
		window_->Quit();
	}

	kit_test::WindowRecord record_;
	kit_test::RecordingWindow* window_ = nullptr;
	BCheckBox* box_ = nullptr;
	BButton* button_ = nullptr;
	BTextControl* text_ = nullptr;
	thread_id thread_ = -1;
};

TEST_F(ControlTest, CheckBoxFlipsThenSendsItsMessage)
{
	int32 value_seen = -1;
	on_window_thread(window_, [&] {
		EXPECT_EQ(wellkit::user_click(box_), B_OK);
		value_seen = box_->Value();
	});
	EXPECT_EQ(value_seen, B_CONTROL_ON);
	on_window_thread(window_, [&] { EXPECT_EQ(wellkit::user_click(box_), B_OK); });
	EXPECT_EQ(record_.seen(), (std::vector<uint32>{2, 2}));
	EXPECT_EQ(box_->Value(), B_CONTROL_OFF);
	EXPECT_TRUE(record_.always_locked);
	EXPECT_TRUE(record_.always_on_own_thread);
}

TEST_F(ControlTest, SetValueAndSetTextSendNothing)
{
	on_window_thread(window_, [&] {
		box_->SetValue(B_CONTROL_ON);
		text_->SetText("changed");
	});
	EXPECT_EQ(box_->Value(), B_CONTROL_ON);
	EXPECT_STREQ(text_->Text(), "changed");
	EXPECT_TRUE(record_.seen().empty());
}

struct DisabledCase {
	const char* what;
	bool enabled;
	std::vector<uint32> sent;
	int32 box_value;
	const char* text;
};

TEST_F(ControlTest, DisabledControlsIgnoreTheUser)
{
	const DisabledCase cases[] = {
	    {"enabled", true, {2, 'abou', 'blah'}, B_CONTROL_ON, "typed"},
	    {"disabled", false, {}, B_CONTROL_OFF, "hello"},
	};
	for (const DisabledCase& c : cases) {
		SCOPED_TRACE(c.what);
		on_window_thread(window_, [&] {
			box_->SetValue(B_CONTROL_OFF);
			text_->SetText("hello");
			box_->SetEnabled(c.enabled);
			button_->SetEnabled(c.enabled);
			text_->SetEnabled(c.enabled);
		});
		{
			std::lock_guard<std::mutex> lock(record_.mutex);
			record_.codes.clear();
		}
		on_window_thread(window_, [&] {
			EXPECT_EQ(wellkit::user_click(box_), B_OK);
			EXPECT_EQ(wellkit::user_click(button_), B_OK);
			EXPECT_EQ(wellkit::user_type(text_, "typed"), B_OK);
			EXPECT_EQ(wellkit::user_enter(text_), B_OK);
		});
		EXPECT_EQ(record_.seen(), c.sent);
		EXPECT_EQ(box_->Value(), c.box_value);
		EXPECT_STREQ(text_->Text(), c.text);
	}
}

TEST_F(ControlTest, ViewsThatTakeNoSuchInputSayBadType)
{
	on_window_thread(window_, [&] {
		EXPECT_EQ(wellkit::user_click(text_), B_BAD_TYPE);
		EXPECT_EQ(wellkit::user_type(box_, "x"), B_BAD_TYPE);
		EXPECT_EQ(wellkit::user_enter(button_), B_BAD_TYPE);
	});
	EXPECT_TRUE(record_.seen().empty());
}

TEST(ControlStateTest, TextControlKeepsLabelTextAndDivider)
{
	BTextControl control(BRect(10, 40, 330, 60), "attr", "A name wider than ninety pixels", "value",
	                     new BMessage('blah'), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	control.SetDivider(90);
	EXPECT_EQ(control.Divider(), 90);
	EXPECT_STREQ(control.Label(), "A name wider than ninety pixels");
	EXPECT_STREQ(control.Text(), "value");
	EXPECT_EQ(control.Command(), static_cast<uint32>('blah'));
	EXPECT_TRUE(control.IsEnabled());
	EXPECT_EQ(control.Value(), B_CONTROL_OFF);
	control.SetText(NULL);
	EXPECT_STREQ(control.Text(), "");
	// Not in a window: nowhere to send the message.
	EXPECT_EQ(control.Invoke(), B_BAD_VALUE);
}

} // namespace
