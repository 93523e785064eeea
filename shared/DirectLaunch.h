// Direct launch of a deliverable: the process entry `main`, the home test
// `addon_is_at_home` and the self-install `install_myself`. Only the
// process's main thread runs them; the host never enters this code.
//
// The globals below are defined by each deliverable's own source (in the
// Cut and Copy builds before file_entry and file_node, so that they are
// constructed first) and used here.
#ifndef DIRECT_LAUNCH_H
#define DIRECT_LAUNCH_H

#include <Node.h>
#include <Roster.h>
#include <SupportDefs.h>

// Latest result a step chose to keep.
extern status_t status;
// Filled by main from the application object; only its ref is read.
extern app_info my_app_info;
// Opened by main on the executable's own file as a reachability test;
// stays open until the process ends.
extern BNode my_app_node;

// Tests whether the executable lies in the user's Tracker add-ons folder;
// if not, offers to move it there and calls install_myself on "Move".
void addon_is_at_home();

// Moves the executable (the link itself when started through a symbolic
// link) into the Tracker folder of the user add-ons folder, replacing an
// entry of the same name. On any failure writes one failure trace line and
// leaves everything where it is.
void install_myself();

#endif
