// The host's messages about the Tracker add-ons folder.
#include "HostMessages.h"

#include <BootVolume.h>

#include <sys/stat.h>

#include <cstdio>

#include "FileManagerMenus.h"
#include "TrackerAddOnFolder.h"

namespace wellkit {

namespace {

// The folder of add-on files built beside this program (bin/../add-ons in
// a build tree), or "" when there is none.
std::string built_addons_folder()
{
	std::string program;
	if (FileManagerMenus::running_program(&program) != B_OK)
		return std::string();
	const size_t slash = program.rfind('/');
	if (slash == std::string::npos)
		return std::string();
	std::string folder = program.substr(0, slash);
	const size_t parent = folder.rfind('/');
	if (parent == std::string::npos || folder.compare(parent, std::string::npos, "/bin") != 0)
		return std::string();
	folder = folder.substr(0, parent) + "/add-ons";
	struct stat st;
	if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return std::string();
	return folder;
}

void report_how_to_install()
{
	const std::string built = built_addons_folder();
	std::fprintf(stderr,
	             "wellkit: to install an add-on, start its file as a program and answer \"Move\" "
	             "(it moves itself into that folder), or copy the file there%s%s%s; or name "
	             "an add-on by the path of its file\n",
	             built.empty() ? "" : " (this build's add-ons are in ", built.c_str(),
	             built.empty() ? "" : ")");
}

// The folders an add-on name is looked up in: the user's, with the host
// folder it stands for, then the installation's system folder when there
// is one.
std::string searched_folders()
{
	std::string text = with_host_folder(TrackerAddOnFolder::platform_path());
	const std::string system = TrackerAddOnFolder::system_path();
	if (!system.empty())
		text += " or " + system;
	return text;
}

} // namespace

std::string with_host_folder(const std::string& path)
{
	if (!BootVolume::is_platform_path(path))
		return path;
	std::string host;
	if (BootVolume::to_host(path, &host) != B_OK || host == path)
		return path;
	return path + " (" + host + ")";
}

void report_no_addon_named(const std::string& name)
{
	std::fprintf(stderr, "wellkit: no add-on named \"%s\" in %s\n", name.c_str(),
	             searched_folders().c_str());
	report_how_to_install();
}

void report_no_addons_installed()
{
	std::fprintf(stderr, "wellkit: no add-ons are installed in %s\n", searched_folders().c_str());
	report_how_to_install();
}

} // namespace wellkit
