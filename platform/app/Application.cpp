// BApplication: the process's application object, owner of be_clipboard.
#include <Application.h>

#include <AppDefs.h>
#include <Clipboard.h>
#include <Entry.h>
#include <SystemCalls.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/auxv.h>
#include <unistd.h>

BApplication* be_app = NULL;

namespace {

// The executable's path as the process was started: the path handed to
// execve (which the kernel keeps for the process), else argv[0].
std::string started_path()
{
	const char* execfn = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
	if (execfn != nullptr && execfn[0] != '\0')
		return execfn;
	std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
	std::string arg0;
	std::getline(cmdline, arg0, '\0');
	return arg0;
}

// Made absolute against the current folder, without resolving anything:
// a program started through a symbolic link stays named by the link.
std::string absolute(const std::string& path)
{
	if (path.empty() || path[0] == '/')
		return path;
	std::string cwd;
	if (wellkit::current_folder(&cwd) != B_OK)
		return path;
	std::string relative = path;
	while (relative.compare(0, 2, "./") == 0)
		relative.erase(0, 2);
	return cwd == "/" ? "/" + relative : cwd + "/" + relative;
}

} // namespace

BApplication::BApplication(const char* signature)
    : BLooper(signature), fSignature(signature != NULL ? signature : ""), fActive(false),
      fRunning(false), fLoopThread(-1)
{
	if (be_app != NULL) {
		fprintf(stderr,
		        "wellkit: a second BApplication (\"%s\") was made while one exists; "
		        "it is ignored\n",
		        fSignature.c_str());
		return;
	}
	fActive = true;
	fExecutablePath = absolute(started_path());
	be_app = this;
	be_clipboard = new BClipboard("system");
}

BApplication::~BApplication()
{
	if (!fActive)
		return;
	delete be_clipboard;
	be_clipboard = NULL;
	be_app = NULL;
}

status_t BApplication::GetAppInfo(app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	info->thread = find_thread(NULL);
	info->team = getpid();
	info->port = -1;
	info->flags = 0;
	std::memset(info->signature, 0, sizeof(info->signature));
	std::strncpy(info->signature, fSignature.c_str(), sizeof(info->signature) - 1);
	if (fExecutablePath.empty())
		return B_ENTRY_NOT_FOUND;
	return get_ref_for_path(fExecutablePath.c_str(), &info->ref);
}

thread_id BApplication::Run()
{
	fLoopThread = find_thread(NULL);
	fRunning = true;
	Loop();
	fRunning = false;
	return fLoopThread;
}

void BApplication::Quit()
{
	if (!fRunning)
		return;
	if (find_thread(NULL) == fLoopThread)
		BLooper::Quit();
	else
		(void)PostMessage(B_QUIT_REQUESTED);
}
