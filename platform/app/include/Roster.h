// app_info: what the platform knows about a running application.
#ifndef _ROSTER_H
#define _ROSTER_H

#include <Entry.h>
#include <OS.h>
#include <StorageDefs.h>
#include <SupportDefs.h>

#include <cstring>

struct app_info {
	thread_id thread;
	team_id team;
	port_id port;
	uint32 flags;
	// The executable file as it was started: for a program started through
	// a symbolic link, the link itself.
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH];

	app_info() : thread(-1), team(-1), port(-1), flags(0), ref()
	{
		std::memset(signature, 0, sizeof(signature));
	}
};

#endif
