// BTextView: a block of text.
#include "TextView.h"

// Holds a block of text, empty at first, and the text rectangle given at construction. SetText
// stores null as empty and then calls StateChanged.
BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), fTextRect(textRect)
{
}

BTextView::~BTextView() = default;

const char* BTextView::Text() const
{
	return fText.c_str();
}

void BTextView::SetText(const char* text)
{
	fText = text != NULL ? text : "";
	StateChanged();
}

BRect BTextView::TextRect() const
{
	return fTextRect;
}
