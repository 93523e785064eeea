// BStringView: one line of text.
#include "StringView.h"

// Stores one line of text, turning null into an empty string, and calls StateChanged on each
// SetText even if nothing differs.
BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text != NULL ? text : "")
{
}

BStringView::~BStringView() = default;

const char* BStringView::Text() const
{
	return fText.c_str();
}

void BStringView::SetText(const char* text)
{
	fText = text != NULL ? text : "";
	StateChanged();
}
