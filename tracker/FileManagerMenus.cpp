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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "AddOnIcons.h"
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
	const ErrorOr<std::string> contents = read_whole_file(path);
	if (contents.is_error())
		return false;
	const size_t marker = contents.value().find(kMenuEntryMarker);
	return marker != std::string::npos && marker < 256;
}

// Whether the file at path can be read and holds exactly contents.
bool unchanged(const std::string& path, const std::string& contents)
{
	const ErrorOr<std::string> old = read_whole_file(path);
	return !old.is_error() && old.value() == contents;
}

std::string folder_of(const std::string& path)
{
	return path.substr(0, path.find_last_of('/'));
}

// Whether an executable file named `program` is in a folder of PATH.
bool on_path(const char* program)
{
	const char* path = std::getenv("PATH");
	const std::string folders = path == nullptr ? "" : path;
	size_t at = 0;
	while (at <= folders.size()) {
		size_t end = folders.find(':', at);
		if (end == std::string::npos)
			end = folders.size();
		const std::string folder = folders.substr(at, end - at);
		at = end + 1;
		if (folder.empty() || folder[0] != '/')
			continue;
		const std::string file = folder + "/" + program;
		struct stat st;
		if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
			return true;
	}
	return false;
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
	struct stat st;
	const bool existed = lstat(file.path.c_str(), &st) == 0;
	if (existed) {
		if (S_ISREG(st.st_mode) && (st.st_mode & 07777) == file.mode &&
		    unchanged(file.path, file.contents)) {
			note(file.group, "unchanged " + readable_text(file.path));
			return true;
		}
		if (!S_ISREG(st.st_mode) || (recorded.count(file.path) == 0 && !looks_ours(file.path))) {
			std::fprintf(stderr, "wellkit: left %s alone: wellkit did not write it\n",
			             readable_text(file.path).c_str());
			return false;
		}
	}
	const ErrorOr<void> written =
	    replace_file_in_folders(file.path, file.contents, file.mode, 0755, made_folders);
	if (written.is_error()) {
		std::fprintf(stderr, "wellkit: cannot write %s\n",
		             readable_text(written.error().message()).c_str());
		return false;
	}
	note(file.group, (existed ? "updated " : "wrote ") + readable_text(file.path));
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
		std::fprintf(stderr, "wellkit: cannot remove %s\n",
		             readable_text(SystemError::from_last_errno("unlink", path).message()).c_str());
		return false;
	}
	note(group_of(path), "removed " + readable_text(path));
	++changed_;
	return true;
}

int FileManagerMenus::group_of(const std::string& path) const
{
	if (path == uca_path())
		return kThunarGroup;
	for (int i = 0; i < int(std::size(kFileManagerEntries)); ++i) {
		const std::string folder = folders_.data_home + "/" + kFileManagerEntries[i].folder + "/";
		if (path.compare(0, folder.size(), folder) == 0)
			return i;
	}
	return kIconGroup;
}

void FileManagerMenus::note(int group, const std::string& line)
{
	if (reporting_)
		notes_[group].push_back(line);
	else
		std::printf("%s\n", line.c_str());
}

std::string FileManagerMenus::installed_entry_folder(const FileManagerEntry& manager,
                                                     const std::string& name) const
{
	if (!manager.installable)
		return std::string();
	std::vector<std::string> tops = {folders_.data_home};
	tops.insert(tops.end(), folders_.data_dirs.begin(), folders_.data_dirs.end());
	for (const std::string& top : tops) {
		const std::string folder = top + "/" + manager.folder;
		struct stat st;
		if (stat((folder + "/" + installed_entry_file_name(manager, name)).c_str(), &st) == 0 &&
		    S_ISREG(st.st_mode))
			return folder;
	}
	return std::string();
}

void FileManagerMenus::report(const std::vector<std::set<std::string>>& installed_folders) const
{
	for (const FileManager& manager : kFileManagers) {
		const bool installed = on_path(manager.program);
		std::string state = installed ? "installed" : "not installed; set up for when it is";
		if (installed && manager.needs_program != nullptr && !on_path(manager.needs_program))
			state = std::string("installed, but shows no entry without ") + manager.needs_package;
		std::printf("%s (%s): %s\n", manager.name, state.c_str(), manager.where);
		const FileManager* same = nullptr;
		for (const FileManager& earlier : kFileManagers) {
			if (&earlier == &manager)
				break;
			if (earlier.entries == manager.entries)
				same = &earlier;
		}
		if (same != nullptr) {
			std::printf("  the same entries as %s\n", same->name);
			continue;
		}
		const int group = manager.entries < 0 ? kThunarGroup : manager.entries;
		if (manager.entries >= 0) {
			for (const std::string& folder : installed_folders[manager.entries])
				std::printf("  installed with wellkit in %s\n", readable_text(folder).c_str());
		}
		for (const std::string& line : notes_[group])
			std::printf("  %s\n", line.c_str());
	}
	if (!notes_[kIconGroup].empty()) {
		std::printf("Icons of the entries:\n");
		for (const std::string& line : notes_[kIconGroup])
			std::printf("  %s\n", line.c_str());
	}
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
	reporting_ = true;
	notes_.assign(kIconGroup + 1, {});
	std::vector<std::string> made_for_lock;
	const std::string state = folder_of(integration_record_path(folders_));
	const ErrorOr<void> state_made = make_folders(state, 0700, &made_for_lock);
	if (state_made.is_error()) {
		std::fprintf(stderr, "wellkit: cannot make %s: %s\n", readable_text(state).c_str(),
		             state_made.error().message().c_str());
		return 1;
	}
	FolderLock lock(state);
	if (!lock.held()) {
		std::fprintf(stderr, "wellkit: cannot lock %s\n",
		             readable_text(SystemError::from_last_errno("flock", state).message()).c_str());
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
	std::set<std::string> wanted_paths;
	std::vector<std::pair<std::string, std::string>> thunar;
	std::vector<std::set<std::string>> installed_folders(4);
	int addons = 0;
	// The add-ons wellkit ships first, in the order of their actions (Cut,
	// Copy, Paste), which is the order some menus keep; the others after.
	std::vector<std::string> names = TrackerAddOnFolder::list();
	const auto rank = [](const std::string& name) {
		size_t row = 0;
		while (row < std::size(kMenuWordings) && name != kMenuWordings[row].addon)
			++row;
		return row;
	};
	std::stable_sort(
	    names.begin(), names.end(),
	    [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
	// The files of one entry for every manager, and its Thunar action;
	// the managers that show an installed entry of it get none.
	std::string undo_icon;
	const auto add_entries = [&](const MenuEntry& entry, const std::string& id) {
		for (int i = 0; i < int(std::size(kFileManagerEntries)); ++i) {
			const FileManagerEntry& manager = kFileManagerEntries[i];
			const std::string installed = installed_entry_folder(manager, entry.name);
			if (!installed.empty()) {
				installed_folders[i].insert(installed);
				continue;
			}
			const std::string path =
			    data + "/" + manager.folder + "/" + entry_file_name(manager, kIdPrefix, entry);
			// Two add-ons can share a label (one named as another's label).
			if (!wanted_paths.insert(path).second) {
				std::fprintf(stderr,
				             "wellkit: left out %s for the add-on \"%s\": another entry "
				             "has that name\n",
				             readable_text(path).c_str(), readable_text(entry.name).c_str());
				ok = false;
				continue;
			}
			wanted.push_back({path, manager.text(entry), manager.mode, i});
		}
		thunar.emplace_back(kIdPrefix + id, thunar_action(entry, kIdPrefix + id));
	};
	for (const std::string& name : names) {
		if (!is_plain_text(name)) {
			std::fprintf(stderr,
			             "wellkit: left out the add-on \"%s\": its name has a control character "
			             "or is not UTF-8\n",
			             readable_text(name).c_str());
			continue;
		}
		++addons;
		const std::string id = menu_entry_id(name);
		MenuEntry entry = menu_entry_for(name, host_, "");
		std::string addon_path;
		if (TrackerAddOnFolder::find(name, &addon_path) == B_OK) {
			for (const AddOnIcon& icon : addon_icons(addon_path)) {
				const std::string side = std::to_string(icon.side);
				wanted.push_back({data + "/icons/hicolor/" + side + "x" + side + "/apps/" +
				                      kIdPrefix + id + ".png",
				                  std::string(icon.png.begin(), icon.png.end()), 0644, kIconGroup});
				entry.icon = kIdPrefix + id;
			}
		}
		if (undo_icon.empty())
			undo_icon = entry.icon;
		add_entries(entry, id);
	}
	// The undo entry goes with the add-ons' entries, with the first icon
	// they have.
	if (addons > 0)
		add_entries(undo_menu_entry(host_, undo_icon), menu_entry_id(kUndoEntryName));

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
	report(installed_folders);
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
	reporting_ = false;
	// No state folder means nothing was recorded, and nothing to lock; a
	// record that an integrate started meanwhile writes is then not this
	// run's to take away.
	const FolderLock lock(folder_of(integration_record_path(folders_)));
	const bool had_record = exists(integration_record_path(folders_));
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
	const std::string record_path = integration_record_path(folders_);
	if (had_record && exists(record_path) && unlink(record_path.c_str()) != 0) {
		std::fprintf(
		    stderr, "wellkit: cannot remove %s\n",
		    readable_text(SystemError::from_last_errno("unlink", record_path).message()).c_str());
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
