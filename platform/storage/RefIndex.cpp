// The folder index behind entry_ref: (device, inode) to the host path last
// seen for that folder, checked against the file system at each use.
#include <RefIndex.h>

#include <Entry.h>

#include "HostPath.h"

#include <ErrnoStatus.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace wellkit {

namespace {

struct Index {
	std::mutex mutex;
	std::map<std::pair<dev_t, ino_t>, std::string> folders;
};

// Never destroyed, so threads still running at exit can use it.
Index& index()
{
	static Index* const instance = new Index;
	return *instance;
}

} // namespace

void RefIndex::remember(dev_t device, ino_t directory, const std::string& host_folder)
{
	Index& shared = index();
	std::lock_guard<std::mutex> guard(shared.mutex);
	shared.folders[{device, directory}] = host_folder;
}

status_t RefIndex::folder(dev_t device, ino_t directory, std::string* host_folder)
{
	std::string path;
	{
		Index& shared = index();
		std::lock_guard<std::mutex> guard(shared.mutex);
		auto it = shared.folders.find({device, directory});
		if (it == shared.folders.end())
			return B_ENTRY_NOT_FOUND;
		path = it->second;
	}
	// The folder may have moved, or another may sit at its old path.
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device ||
	    st.st_ino != directory)
		return B_ENTRY_NOT_FOUND;
	*host_folder = path;
	return B_OK;
}

status_t path_for_ref(const entry_ref& ref, std::string* host_path)
{
	// A name is one component: a slash would lead out of the folder.
	if (ref.name == nullptr || ref.name[0] == '\0' || std::strchr(ref.name, '/') != nullptr)
		return B_BAD_VALUE;
	std::string folder;
	status_t status = RefIndex::folder(ref.device, ref.directory, &folder);
	if (status != B_OK)
		return status;
	if (std::strcmp(ref.name, ".") == 0)
		*host_path = folder;
	else
		*host_path = folder == "/" ? "/" + std::string(ref.name) : folder + "/" + ref.name;
	return B_OK;
}

status_t ref_for_host_path(const std::string& host_path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string canonical;
	status_t status = canonical_entry_path(clean_path(host_path), &canonical);
	if (status != B_OK)
		return status;
	// The root folder has no parent: it is named "." in itself.
	std::string folder = canonical == "/" ? "/" : parent_of(canonical);
	std::string leaf = canonical == "/" ? "." : leaf_of(canonical);
	struct stat st;
	if (stat(folder.c_str(), &st) != 0)
		return status_from_last_errno();
	status = ref->set_name(leaf.c_str());
	if (status != B_OK)
		return status;
	ref->device = st.st_dev;
	ref->directory = st.st_ino;
	RefIndex::remember(st.st_dev, st.st_ino, folder);
	return B_OK;
}

} // namespace wellkit
