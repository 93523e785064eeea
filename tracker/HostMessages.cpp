// The host's messages about the Tracker add-ons folder.
#include "HostMessages.h"

#include <BootVolume.h>
#include <TextEscaping.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The optimal-string-alignment distance between a and b: the fewest
// insertions, deletions, substitutions of one byte and swaps of two
// neighbouring bytes that turn one into the other.
size_t edit_distance(const std::string& a, const std::string& b)
{
	std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
	for (size_t i = 0; i <= a.size(); ++i)
		d[i][0] = i;
	for (size_t j = 0; j <= b.size(); ++j)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); ++i) {
		for (size_t j = 1; j <= b.size(); ++j) {
			const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
			d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
				d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	}
	return d[a.size()][b.size()];
}

} // namespace

std::vector<std::string> nearest_addon_names(const std::string& name,
                                             const std::vector<std::string>& installed)
{
	const size_t limit = std::max<size_t>(1, name.size() / 3);
	std::vector<std::string> nearest;
	size_t best = limit + 1;
	for (const std::string& candidate : installed) {
		const size_t distance = edit_distance(name, candidate);
		if (distance < best) {
			best = distance;
			nearest.clear();
		}
		if (distance == best)
			nearest.push_back(candidate);
	}
	return nearest;
}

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
	const std::vector<std::string> installed = TrackerAddOnFolder::list();
	const std::vector<std::string> nearest = nearest_addon_names(name, installed);
	if (!nearest.empty()) {
		std::string names;
		for (size_t i = 0; i < nearest.size(); ++i) {
			names += i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ";
			names += "\"" + readable_text(nearest[i]) + "\"";
		}
		std::fprintf(stderr,
		             "wellkit: did you mean %s? 'wellkit --list' lists the installed add-ons\n",
		             names.c_str());
		return;
	}
	if (!installed.empty())
		std::fputs("wellkit: 'wellkit --list' lists the installed add-ons\n", stderr);
	report_how_to_install();
}

void report_no_addons_installed()
{
	std::fprintf(stderr, "wellkit: no add-ons are installed in %s\n", searched_folders().c_str());
	report_how_to_install();
}

} // namespace wellkit
