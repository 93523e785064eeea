// BCheckBox: a box that is on or off. A click flips its value and then
// sends its message; SetValue only changes the value.
#ifndef _CHECK_BOX_H
#define _CHECK_BOX_H

#include <Control.h>

class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	          uint32 resizingMode, uint32 flags);
	virtual ~BCheckBox();
};

#endif
