// Writing, updating and removing the file managers' entries for the
// installed add-ons: which files are wanted, writing them and taking away
// the ones no longer wanted. The record, the lock, the icons, the table of
// managers and Thunar's merge live in files of their own.
#include "FileManagerMenus.h"

#include <SystemCalls.h>
#include <TextEscaping.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AddOnIcons.h"
#include "FileManagerEntries.h"
#include "FolderLock.h"
#include "MenuEntryText.h"
#include "TrackerAddOnFolder.h"
#include "UserFiles.h"

namespace wellkit {

const char FileManagerMenus::kIdPrefix[] = "wellkit-";

namespace {

bool exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

bool ends_with(const std::string& text, const std::string& end)
{
	return text.size() >= end.size() &&
	       text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True when the file carries the marker line near its top (the Nautilus
// script has it on its second line), or is one of our icons.
bool looks_ours(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	const std::string leaf = path.substr(slash + 1);
	if (ends_with(leaf, ".png"))
		return leaf.compare(0, std::strlen(FileManagerMenus::kIdPrefix),
		                    FileManagerMenus::kIdPrefix) == 0;
	std::string contents, reason;
	if (read_whole_file(path, &contents, &reason) != B_OK)
		return false;
	const size_t marker = contents.find(kMenuEntryMarker);
	return marker != std::string::npos && marker < 256;
}

std::string folder_of(const std::string& path)
{
	return path.substr(0, path.find_last_of('/'));
}

} // namespace

FileManagerMenus::FileManagerMenus(std::string host, XdgFolders folders)
    : host_(std::move(host)), folders_(std::move(folders))
{
}

status_t FileManagerMenus::running_program(std::string* path)
{
	const status_t status = read_link("/proc/self/exe", path);
	if (status != B_OK)
		return status;
	// The program's file is gone (replaced by a rebuild while running).
	if (ends_with(*path, " (deleted)"))
		return B_ENTRY_NOT_FOUND;
	return B_OK;
}

bool FileManagerMenus::put(const WantedFile& file, const std::set<std::string>& recorded,
                           std::vector<std::string>* made_folders)
{
	std::string old, reason;
	struct stat st;
	if (lstat(file.path.c_str(), &st) == 0) {
		if (S_ISREG(st.st_mode) && read_whole_file(file.path, &old, &reason) == B_OK &&
		    old == file.contents && (st.st_mode & 07777) == file.mode)
			return true;
		if (!S_ISREG(st.st_mode) || (recorded.count(file.path) == 0 && !looks_ours(file.path))) {
			std::fprintf(stderr, "wellkit: left %s alone: wellkit did not write it\n",
			             readable_text(file.path).c_str());
			return false;
		}
	}
	if (make_folders(folder_of(file.path), 0755, made_folders, &reason) != B_OK ||
	    replace_file(file.path, file.contents, file.mode, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot write %s\n", readable_text(reason).c_str());
		return false;
	}
	std::printf("wrote %s\n", readable_text(file.path).c_str());
	++changed_;
	return true;
}

bool FileManagerMenus::take_away(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return true;
	if (!S_ISREG(st.st_mode) || !looks_ours(path)) {
		std::fprintf(stderr, "wellkit: left %s alone: it is no longer the file wellkit wrote\n",
		             readable_text(path).c_str());
		return true;
	}
	if (unlink(path.c_str()) != 0) {
		std::fprintf(stderr, "wellkit: cannot remove %s: %s\n", readable_text(path).c_str(),
		             std::strerror(errno));
		return false;
	}
	std::printf("removed %s\n", readable_text(path).c_str());
	++changed_;
	return true;
}

int FileManagerMenus::integrate()
{
	if (folders_.data_home.empty() || folders_.config_home.empty() || folders_.state_home.empty()) {
		std::fprintf(stderr, "wellkit: cannot find the home folder: set HOME\n");
		return 1;
	}
	if (!is_plain_text(host_) || host_.empty() || host_[0] != '/') {
		std::fprintf(stderr,
		             "wellkit: the path of this program, %s, has a control character or is not "
		             "UTF-8, so no menu entry can name it\n",
		             readable_text(host_).c_str());
		return 1;
	}
	changed_ = 0;
	std::vector<std::string> made_for_lock;
	std::string reason;
	const std::string state = folder_of(integration_record_path(folders_));
	if (make_folders(state, 0700, &made_for_lock, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot make %s: %s\n", readable_text(state).c_str(),
		             reason.c_str());
		return 1;
	}
	FolderLock lock(state);
	if (!lock.held()) {
		std::fprintf(stderr, "wellkit: cannot lock %s: %s\n", readable_text(state).c_str(),
		             std::strerror(errno));
		return 1;
	}
	bool ok = true;
	const IntegrationRecord old = read_integration_record(folders_, uca_path());
	const std::set<std::string> recorded(old.files.begin(), old.files.end());
	IntegrationRecord record;
	record.made_uca = old.made_uca;
	record.uca_seed = old.uca_seed;
	std::vector<std::string> made = old.folders;
	made.insert(made.end(), made_for_lock.begin(), made_for_lock.end());
	const std::string& data = folders_.data_home;

	std::vector<WantedFile> wanted;
	std::vector<std::pair<std::string, std::string>> thunar;
	int addons = 0;
	for (const std::string& name : TrackerAddOnFolder::list()) {
		if (!is_plain_text(name)) {
			std::fprintf(stderr,
			             "wellkit: left out the add-on \"%s\": its name has a control character "
			             "or is not UTF-8\n",
			             readable_text(name).c_str());
			continue;
		}
		++addons;
		const std::string id = menu_entry_id(name);
		MenuEntry entry{name, host_, ""};
		std::string addon_path;
		if (TrackerAddOnFolder::find(name, &addon_path) == B_OK) {
			for (const AddOnIcon& icon : addon_icons(addon_path)) {
				const std::string side = std::to_string(icon.side);
				wanted.push_back({data + "/icons/hicolor/" + side + "x" + side + "/apps/" +
				                      kIdPrefix + id + ".png",
				                  std::string(icon.png.begin(), icon.png.end()), 0644});
				entry.icon = kIdPrefix + id;
			}
		}
		for (const FileManagerEntry& manager : kFileManagerEntries)
			wanted.push_back(
			    {data + "/" + manager.folder + "/" + entry_file_name(manager, kIdPrefix, name),
			     manager.text(entry), manager.mode});
		thunar.emplace_back(kIdPrefix + id, thunar_action(entry, kIdPrefix + id));
	}

	std::set<std::string> keep;
	for (const WantedFile& file : wanted) {
		if (put(file, recorded, &made)) {
			record.files.push_back(file.path);
			keep.insert(file.path);
		} else {
			ok = false;
		}
	}
	for (const std::string& path : old.files) {
		if (keep.count(path) != 0)
			continue;
		if (!take_away(path)) {
			ok = false;
			record.files.push_back(path);
		}
	}
	ok = merge_thunar(thunar, &record, &made) && ok;

	// Folders this program made are recorded while they are there, so
	// that --remove can take the empty ones away.
	for (const std::string& folder : made) {
		struct stat st;
		if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
		    std::find(record.folders.begin(), record.folders.end(), folder) == record.folders.end())
			record.folders.push_back(folder);
	}
	ok = write_integration_record(folders_, uca_path(), record) && ok;
	if (changed_ == 0)
		std::printf("%d add-on%s in the file managers' menus; nothing changed\n", addons,
		            addons == 1 ? "" : "s");
	else
		std::printf("%d add-on%s in the file managers' menus\n", addons, addons == 1 ? "" : "s");
	return ok ? 0 : 1;
}

int FileManagerMenus::remove()
{
	if (folders_.data_home.empty() || folders_.config_home.empty() || folders_.state_home.empty()) {
		std::fprintf(stderr, "wellkit: cannot find the home folder: set HOME\n");
		return 1;
	}
	changed_ = 0;
	// No state folder means nothing was recorded, and nothing to lock.
	const FolderLock lock(folder_of(integration_record_path(folders_)));
	bool ok = true;
	const IntegrationRecord old = read_integration_record(folders_, uca_path());
	IntegrationRecord left;
	left.made_uca = old.made_uca;
	left.uca_seed = old.uca_seed;
	for (const std::string& path : old.files) {
		if (!take_away(path)) {
			ok = false;
			left.files.push_back(path);
		}
	}
	std::vector<std::string> made;
	if (!merge_thunar({}, &left, &made)) {
		ok = false;
	} else if (left.made_uca && !exists(uca_path())) {
		left.made_uca = false;
	}
	// Deepest first, so a folder's own folders go before it; a folder that
	// holds anything else stays.
	std::vector<std::string> folders = old.folders;
	std::sort(folders.begin(), folders.end(),
	          [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
	const std::string record_folder = folder_of(integration_record_path(folders_));
	for (const std::string& folder : folders) {
		if (folder == record_folder ||
		    record_folder.compare(0, folder.size() + 1, folder + "/") == 0)
			continue;
		(void)rmdir(folder.c_str());
	}
	if (!ok) {
		left.folders = old.folders;
		(void)write_integration_record(folders_, uca_path(), left);
		std::printf("the file managers' menus keep some entries\n");
		return 1;
	}
	if (exists(integration_record_path(folders_)) &&
	    unlink(integration_record_path(folders_).c_str()) != 0) {
		std::fprintf(stderr, "wellkit: cannot remove %s: %s\n",
		             readable_text(integration_record_path(folders_)).c_str(),
		             std::strerror(errno));
		return 1;
	}
	for (const std::string& folder : folders) {
		if (folder == record_folder ||
		    record_folder.compare(0, folder.size() + 1, folder + "/") == 0)
			(void)rmdir(folder.c_str());
	}
	std::printf(changed_ == 0 ? "no add-on in the file managers' menus; nothing changed\n"
	                          : "no add-on in the file managers' menus\n");
	return 0;
}

} // namespace wellkit
