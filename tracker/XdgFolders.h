// The user's base folders as the XDG base directory rules give them: where
// the file managers look for menu entries, icons and settings, and where
// wellkit keeps its logs and its record of what it wrote.
#ifndef WELLKIT_XDG_FOLDERS_H
#define WELLKIT_XDG_FOLDERS_H

#include <string>
#include <vector>

namespace wellkit {

struct XdgFolders {
	std::string data_home;   // $XDG_DATA_HOME, else ~/.local/share
	std::string config_home; // $XDG_CONFIG_HOME, else ~/.config
	std::string state_home;  // $XDG_STATE_HOME, else ~/.local/state
	// $XDG_CONFIG_DIRS, most important first, else /etc/xdg: where a
	// program finds the settings it starts from when the user has none.
	std::vector<std::string> config_dirs;
	// $XDG_DATA_DIRS, most important first, else /usr/local/share and
	// /usr/share: where the file managers find the entries installed for
	// every user.
	std::vector<std::string> data_dirs;

	// From the environment. A variable that is unset, empty or not an
	// absolute path is ignored, as the rules ask (in XDG_CONFIG_DIRS, each
	// entry that is not); a folder that can be found neither way (no
	// absolute HOME) is left empty.
	static XdgFolders from_environment();
};

} // namespace wellkit

#endif
