// Writing, updating and removing the file managers' entries for the
// installed add-ons.
#include "FileManagerMenus.h"

#include <ErrnoStatus.h>
#include <Resources.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "IconPng.h"
#include "MenuEntryText.h"
#include "ThunarActions.h"
#include "TrackerAddOnFolder.h"
#include "UserFiles.h"

namespace wellkit {

const char FileManagerMenus::kIdPrefix[] = "wellkit-";

namespace {

// An flock held on a folder for as long as the object lives, so that two
// runs of integrate or --remove cannot interleave their reads and writes
// of the record and of uca.xml. Locking the folder leaves no file behind.
class FolderLock {
public:
	explicit FolderLock(const std::string& folder)
	    : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
	{
		while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
			if (errno != EINTR) {
				close(fd_);
				fd_ = -1;
			}
		}
	}
	~FolderLock()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	FolderLock(const FolderLock&) = delete;
	FolderLock& operator=(const FolderLock&) = delete;

	bool held() const { return fd_ >= 0; }

private:
	int fd_;
};

const char kRecordHeader[] = "# wellkit integrate: what it wrote; "
                             "wellkit integrate --remove takes it away.\n";

// The two icons every add-on carries: type, id and side.
const struct {
	type_code type;
	int32 id;
	int32 side;
} kIcons[] = {{'ICON', 101, 32}, {'MICN', 101, 16}};

// text with '\' and line ends escaped, for one line of the record.
std::string record_escaped(const std::string& text)
{
	std::string out;
	for (char c : text) {
		if (c == '\\')
			out += "\\\\";
		else if (c == '\n')
			out += "\\n";
		else
			out += c;
	}
	return out;
}

std::string record_unescaped(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i) {
		if (text[i] == '\\' && i + 1 < text.size()) {
			++i;
			out += text[i] == 'n' ? '\n' : text[i];
		} else {
			out += text[i];
		}
	}
	return out;
}

// text for a message: control characters and invalid bytes as \xNN.
std::string shown(const std::string& text)
{
	if (is_menu_text(text))
		return text;
	std::string out;
	for (unsigned char c : text) {
		if (c >= 0x20 && c < 0x7f) {
			out += char(c);
		} else {
			char hex[8];
			std::snprintf(hex, sizeof(hex), "\\x%02x", c);
			out += hex;
		}
	}
	return out;
}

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
	std::vector<char> buffer(4096);
	for (;;) {
		const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
		if (length < 0)
			return status_from_last_errno();
		if (size_t(length) < buffer.size()) {
			path->assign(buffer.data(), size_t(length));
			break;
		}
		if (buffer.size() >= (1u << 20))
			return B_NAME_TOO_LONG;
		buffer.resize(buffer.size() * 2);
	}
	// The program's file is gone (replaced by a rebuild while running).
	if (ends_with(*path, " (deleted)"))
		return B_ENTRY_NOT_FOUND;
	return B_OK;
}

std::string FileManagerMenus::record_path() const
{
	return folders_.state_home + "/wellkit/integrated";
}

std::string FileManagerMenus::uca_path() const
{
	return folders_.config_home + "/Thunar/uca.xml";
}

std::string FileManagerMenus::thunar_seed() const
{
	for (const std::string& folder : folders_.config_dirs) {
		const std::string path = folder + "/Thunar/uca.xml";
		if (!exists(path))
			continue;
		std::string text, reason, error;
		ThunarActions actions;
		if (read_whole_file(path, &text, &reason) != B_OK) {
			std::fprintf(stderr, "wellkit: cannot read %s; %s starts without its actions\n",
			             shown(reason).c_str(), shown(uca_path()).c_str());
		} else if (actions.parse(text, &error) != B_OK) {
			std::fprintf(stderr,
			             "wellkit: %s is not a well-formed actions file (%s); %s starts "
			             "without its actions\n",
			             shown(path).c_str(), shown(error).c_str(), shown(uca_path()).c_str());
		} else {
			return text;
		}
		break;
	}
	return ThunarActions::kEmptyFile;
}

FileManagerMenus::Record FileManagerMenus::read_record() const
{
	Record record;
	std::string contents, reason;
	if (read_whole_file(record_path(), &contents, &reason) != B_OK)
		return record;
	size_t at = 0;
	while (at < contents.size()) {
		size_t end = contents.find('\n', at);
		if (end == std::string::npos)
			end = contents.size();
		const std::string line = contents.substr(at, end - at);
		at = end + 1;
		const size_t space = line.find(' ');
		if (line.empty() || line[0] == '#' || space == std::string::npos)
			continue;
		const std::string kind = line.substr(0, space);
		const std::string path = record_unescaped(line.substr(space + 1));
		if (kind == "uca-seed") {
			record.uca_seed = path;
			continue;
		}
		// Only absolute paths inside the folders this program writes to are
		// taken, so a damaged record cannot send a removal elsewhere.
		const bool inside =
		    path.compare(0, folders_.data_home.size() + 1, folders_.data_home + "/") == 0 ||
		    path.compare(0, folders_.config_home.size() + 1, folders_.config_home + "/") == 0 ||
		    path.compare(0, folders_.state_home.size() + 1, folders_.state_home + "/") == 0 ||
		    path == folders_.data_home || path == folders_.config_home ||
		    path == folders_.state_home;
		if (!inside || path.find("/../") != std::string::npos)
			continue;
		if (kind == "file")
			record.files.push_back(path);
		else if (kind == "folder")
			record.folders.push_back(path);
		else if (kind == "uca" && path == uca_path())
			record.made_uca = true;
	}
	return record;
}

bool FileManagerMenus::write_record(Record record)
{
	const std::string path = record_path();
	std::string old, reason;
	const bool had = read_whole_file(path, &old, &reason) == B_OK;
	if (!record.made_uca)
		record.uca_seed.clear();
	const bool empty = record.folders.empty() && record.files.empty() && !record.made_uca;
	if (empty) {
		if (had && unlink(path.c_str()) != 0) {
			std::fprintf(stderr, "wellkit: cannot remove %s: %s\n", path.c_str(),
			             std::strerror(errno));
			return false;
		}
		return true;
	}
	std::vector<std::string> made;
	if (make_folders(folder_of(path), 0700, &made, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot keep the record of what was written: %s\n",
		             reason.c_str());
		return false;
	}
	record.folders.insert(record.folders.end(), made.begin(), made.end());
	std::string contents = kRecordHeader;
	for (const std::string& folder : record.folders)
		contents += "folder " + record_escaped(folder) + "\n";
	for (const std::string& file : record.files)
		contents += "file " + record_escaped(file) + "\n";
	if (record.made_uca)
		contents += "uca " + record_escaped(uca_path()) + "\n";
	if (!record.uca_seed.empty())
		contents += "uca-seed " + record_escaped(record.uca_seed) + "\n";
	if (had && old == contents)
		return true;
	if (replace_file(path, contents, 0600, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot keep the record of what was written: %s\n",
		             reason.c_str());
		return false;
	}
	return true;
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
			             shown(file.path).c_str());
			return false;
		}
	}
	if (make_folders(folder_of(file.path), 0755, made_folders, &reason) != B_OK ||
	    replace_file(file.path, file.contents, file.mode, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot write %s\n", shown(reason).c_str());
		return false;
	}
	std::printf("wrote %s\n", shown(file.path).c_str());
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
		             shown(path).c_str());
		return true;
	}
	if (unlink(path.c_str()) != 0) {
		std::fprintf(stderr, "wellkit: cannot remove %s: %s\n", shown(path).c_str(),
		             std::strerror(errno));
		return false;
	}
	std::printf("removed %s\n", shown(path).c_str());
	++changed_;
	return true;
}

bool FileManagerMenus::merge_thunar(const std::vector<std::pair<std::string, std::string>>& owned,
                                    Record* record, std::vector<std::string>* made_folders)
{
	const std::string path = uca_path();
	std::string text, reason;
	const status_t read = read_whole_file(path, &text, &reason);
	if (read == B_ENTRY_NOT_FOUND) {
		if (owned.empty())
			return true;
		// Thunar reads the first uca.xml of the config folders while the
		// user has none, so a new one starts as a copy of it.
		text = thunar_seed();
	} else if (read != B_OK) {
		std::fprintf(stderr, "wellkit: cannot read %s; Thunar's actions are not changed\n",
		             shown(reason).c_str());
		return false;
	}
	ThunarActions actions;
	std::string error;
	if (actions.parse(text, &error) != B_OK) {
		std::fprintf(stderr,
		             "wellkit: left %s as it is: it is not a well-formed actions file (%s); "
		             "Thunar's actions are not changed\n",
		             shown(path).c_str(), shown(error).c_str());
		return false;
	}
	std::vector<ThunarActions::Owned> mine;
	for (const auto& action : owned)
		mine.push_back({action.first, action.second});
	const std::string merged = actions.merged(kIdPrefix, mine);
	if (read == B_OK && merged == text)
		return true;

	if (read == B_ENTRY_NOT_FOUND) {
		record->made_uca = true;
		record->uca_seed = text;
	}
	// A file this program made that holds no more than it started from is
	// taken away, and Thunar reads the config folders' file again.
	if (record->made_uca && (merged == ThunarActions::kEmptyFile ||
	                         (!record->uca_seed.empty() && merged == record->uca_seed))) {
		if (unlink(path.c_str()) != 0 && errno != ENOENT) {
			std::fprintf(stderr, "wellkit: cannot remove %s: %s\n", shown(path).c_str(),
			             std::strerror(errno));
			return false;
		}
		record->made_uca = false;
		record->uca_seed.clear();
		std::printf("removed %s\n", shown(path).c_str());
		++changed_;
		return true;
	}
	struct stat st;
	const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
	if (make_folders(folder_of(path), 0755, made_folders, &reason) != B_OK ||
	    replace_file(path, merged, mode, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot write %s\n", shown(reason).c_str());
		return false;
	}
	std::printf("%s %s\n", read == B_ENTRY_NOT_FOUND ? "wrote" : "updated", shown(path).c_str());
	++changed_;
	return true;
}

int FileManagerMenus::integrate()
{
	if (folders_.data_home.empty() || folders_.config_home.empty() || folders_.state_home.empty()) {
		std::fprintf(stderr, "wellkit: cannot find the home folder: set HOME\n");
		return 1;
	}
	if (!is_menu_text(host_) || host_.empty() || host_[0] != '/') {
		std::fprintf(stderr,
		             "wellkit: the path of this program, %s, has a control character or is not "
		             "UTF-8, so no menu entry can name it\n",
		             shown(host_).c_str());
		return 1;
	}
	changed_ = 0;
	std::vector<std::string> made_for_lock;
	std::string reason;
	const std::string state = folder_of(record_path());
	if (make_folders(state, 0700, &made_for_lock, &reason) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot make %s: %s\n", shown(state).c_str(), reason.c_str());
		return 1;
	}
	FolderLock lock(state);
	if (!lock.held()) {
		std::fprintf(stderr, "wellkit: cannot lock %s: %s\n", shown(state).c_str(),
		             std::strerror(errno));
		return 1;
	}
	bool ok = true;
	const Record old = read_record();
	const std::set<std::string> recorded(old.files.begin(), old.files.end());
	Record record;
	record.made_uca = old.made_uca;
	record.uca_seed = old.uca_seed;
	std::vector<std::string> made = old.folders;
	made.insert(made.end(), made_for_lock.begin(), made_for_lock.end());
	const std::string& data = folders_.data_home;

	std::vector<WantedFile> wanted;
	std::vector<std::pair<std::string, std::string>> thunar;
	int addons = 0;
	for (const std::string& name : TrackerAddOnFolder::list()) {
		if (!is_menu_text(name)) {
			std::fprintf(stderr,
			             "wellkit: left out the add-on \"%s\": its name has a control character "
			             "or is not UTF-8\n",
			             shown(name).c_str());
			continue;
		}
		++addons;
		const std::string id = menu_entry_id(name);
		MenuEntry entry{name, host_, ""};
		std::string addon_path;
		BResources resources;
		if (TrackerAddOnFolder::find(name, &addon_path) == B_OK &&
		    resources.SetTo(addon_path.c_str()) == B_OK) {
			for (const auto& icon : kIcons) {
				size_t size = 0;
				const void* pixels = resources.LoadResource(icon.type, icon.id, &size);
				if (pixels == nullptr || size != size_t(icon.side * icon.side))
					continue;
				const std::vector<uint8> png =
				    icon_png(static_cast<const uint8*>(pixels), icon.side);
				const std::string side = std::to_string(icon.side);
				wanted.push_back({data + "/icons/hicolor/" + side + "x" + side + "/apps/" +
				                      kIdPrefix + id + ".png",
				                  std::string(png.begin(), png.end()), 0644});
				entry.icon = kIdPrefix + id;
			}
		}
		wanted.push_back({data + "/nautilus/scripts/" + name, nautilus_script(entry), 0755});
		wanted.push_back(
		    {data + "/nemo/actions/" + kIdPrefix + id + ".nemo_action", nemo_action(entry), 0644});
		wanted.push_back({data + "/kio/servicemenus/" + kIdPrefix + id + ".desktop",
		                  dolphin_service_menu(entry), 0755});
		wanted.push_back({data + "/file-manager/actions/" + kIdPrefix + id + ".desktop",
		                  file_manager_action(entry), 0644});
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
	ok = write_record(record) && ok;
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
	const FolderLock lock(folder_of(record_path()));
	bool ok = true;
	const Record old = read_record();
	Record left;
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
	const std::string record_folder = folder_of(record_path());
	for (const std::string& folder : folders) {
		if (folder == record_folder ||
		    record_folder.compare(0, folder.size() + 1, folder + "/") == 0)
			continue;
		(void)rmdir(folder.c_str());
	}
	if (!ok) {
		left.folders = old.folders;
		(void)write_record(left);
		std::printf("the file managers' menus keep some entries\n");
		return 1;
	}
	if (exists(record_path()) && unlink(record_path().c_str()) != 0) {
		std::fprintf(stderr, "wellkit: cannot remove %s: %s\n", shown(record_path()).c_str(),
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
