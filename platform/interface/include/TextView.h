// BTextView: a view holding a block of text, such as an alert's message.
// The stand-in keeps the text; it offers no editing of its own.
#ifndef _TEXT_VIEW_H
#define _TEXT_VIEW_H

#include <View.h>

#include <string>

class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
	virtual ~BTextView();

	// The text; never NULL.
	const char* Text() const;
	// NULL stands for the empty text.
	void SetText(const char* text);
	BRect TextRect() const;

private:
	std::string fText;
	BRect fTextRect;
};

#endif
