// Base class of every object of the platform that could be archived into a
// message. The stand-in archives nothing; the class only anchors the
// inheritance chain BArchivable -> BHandler -> BLooper -> BWindow.
#ifndef _ARCHIVABLE_H
#define _ARCHIVABLE_H

#include <SupportDefs.h>

class BArchivable {
public:
	BArchivable() = default;
	virtual ~BArchivable();

	BArchivable(const BArchivable&) = delete;
	BArchivable& operator=(const BArchivable&) = delete;
};

#endif
