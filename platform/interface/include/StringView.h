// BStringView: a view that shows one line of text.
#ifndef _STRING_VIEW_H
#define _STRING_VIEW_H

#include <View.h>

#include <string>

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags);
	virtual ~BStringView();

	// The text shown; never NULL.
	const char* Text() const;
	// NULL stands for the empty text.
	void SetText(const char* text);

private:
	std::string fText;
};

#endif
