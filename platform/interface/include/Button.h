// BButton: a push button. A click sends its message.
#ifndef _BUTTON_H
#define _BUTTON_H

#include <Control.h>

class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
	        uint32 resizingMode, uint32 flags);
	virtual ~BButton();
};

#endif
