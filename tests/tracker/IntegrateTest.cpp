// End-to-end tests of `wellkit integrate`: the real host writes the file
// managers' entries into an isolated home; the tests check the exact set
// of files install, re-install and remove leave, that the files parse as
// their formats require, and that each file manager's way of passing the
// selection, done here as that file manager documents it, brings the
// selected files to a test add-on whole and in order.
#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

namespace fs = std::filesystem;

const std::string kTestAddOn = TEST_ADDON_PATH;
// The program that writes the entries installed with wellkit.
const std::string kInstalledEntries = INSTALLED_ENTRIES_PATH;

// An add-on name with every character the formats quote.
const char kProbe[] = "Probe 'q' \"$x\" `y` %d\\";
// menu_entry_id(kProbe).
const char kProbeId[] = "Probe_20_27q_27_20_22_24x_22_20_60y_60_20_25d_5C";

// The user's own Thunar actions, kept byte for byte.
const char kUserUca[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- my actions -->\n"
    "<actions>\n"
    "<action>\n"
    "\t<icon>utilities-terminal</icon>\n"
    "\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1600000000000000-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action &amp; more</description>\n"
    "\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n"
    "\t<directories/>\n"
    "\t<x-unknown attr='1'>kept</x-unknown>\n"
    "</action>\n"
    "</actions>\n";

// Every file and folder under root, relative, folders ending in '/', with
// " x" after executable files.
std::vector<std::string> tree(const std::string& root)
{
	std::vector<std::string> entries;
	std::error_code error;
	for (auto it = fs::recursive_directory_iterator(root, error);
	     !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
		std::string relative = fs::relative(it->path(), root).string();
		if (it->is_directory())
			relative += "/";
		else if ((it->status().permissions() & fs::perms::owner_exec) != fs::perms::none)
			relative += " x";
		entries.push_back(relative);
	}
	std::sort(entries.begin(), entries.end());
	return entries;
}

// The inode and modification time of every file under root: equal before
// and after a run when the run rewrote nothing.
std::map<std::string, std::pair<ino_t, long>> stamps(const std::string& root)
{
	std::map<std::string, std::pair<ino_t, long>> result;
	for (const std::string& entry : tree(root)) {
		const std::string path = root + "/" + entry.substr(0, entry.find(" x"));
		struct stat st;
		if (entry.back() != '/' && stat(path.c_str(), &st) == 0)
			result[entry] = {st.st_ino, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L};
	}
	return result;
}

// The value of `key` in `[group]` of a key file as GLib, which Nemo, Caja
// and the desktop's own tools read key files with, reads it: the escapes
// undone. A file GLib does not load, or a key it does not find, is a
// failure of the calling test, and gives "".
std::string key_file_value(const std::string& text, const std::string& group,
                           const std::string& key)
{
	GKeyFile* file = g_key_file_new();
	GError* error = nullptr;
	std::string value;
	if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
		ADD_FAILURE() << "GLib does not load the key file: " << error->message << "\n" << text;
	} else if (gchar* got = g_key_file_get_string(file, group.c_str(), key.c_str(), &error)) {
		value = got;
		g_free(got);
	} else {
		ADD_FAILURE() << "GLib finds no [" << group << "] " << key << ": " << error->message;
	}
	if (error != nullptr)
		g_error_free(error);
	g_key_file_free(file);
	return value;
}

// text quoted for a shell by GLib's g_shell_quote, as the file managers
// built on GLib quote the paths they put into a command line.
std::string glib_shell_quote(const std::string& text)
{
	gchar* quoted = g_shell_quote(text.c_str());
	const std::string out = quoted;
	g_free(quoted);
	return out;
}

// A command line split into arguments by GLib's g_shell_parse_argv, as the
// file managers built on GLib run it; a line GLib refuses is a failure of
// the calling test, and gives no arguments.
std::vector<std::string> glib_shell_split(const std::string& line)
{
	gchar** argv = nullptr;
	GError* error = nullptr;
	std::vector<std::string> words;
	if (!g_shell_parse_argv(line.c_str(), nullptr, &argv, &error)) {
		ADD_FAILURE() << "GLib cannot split " << line << ": " << error->message;
		g_error_free(error);
		return words;
	}
	for (gchar** word = argv; *word != nullptr; ++word)
		words.emplace_back(*word);
	g_strfreev(argv);
	return words;
}

// A desktop entry's Exec key as the Desktop Entry rules read it: arguments
// split at unquoted spaces; in double quotes a backslash escapes " ` $ \;
// a %F argument becomes the files, one argument each, %d the folder of the
// first, and %% a '%'.
std::vector<std::string> desktop_exec(const std::string& exec,
                                      const std::vector<std::string>& files)
{
	std::vector<std::string> raw;
	std::vector<bool> quoted;
	std::string word;
	bool in_word = false, was_quoted = false;
	for (size_t i = 0; i < exec.size(); ++i) {
		const char c = exec[i];
		if (c == ' ') {
			if (in_word) {
				raw.push_back(word);
				quoted.push_back(was_quoted);
			}
			word.clear();
			in_word = was_quoted = false;
		} else if (c == '"') {
			in_word = was_quoted = true;
			for (++i; i < exec.size() && exec[i] != '"'; ++i) {
				if (exec[i] == '\\' && i + 1 < exec.size())
					++i;
				word += exec[i];
			}
		} else {
			in_word = true;
			word += c;
		}
	}
	if (in_word) {
		raw.push_back(word);
		quoted.push_back(was_quoted);
	}
	std::vector<std::string> argv;
	for (size_t k = 0; k < raw.size(); ++k) {
		if (raw[k] == "%F" && !quoted[k]) {
			argv.insert(argv.end(), files.begin(), files.end());
			continue;
		}
		std::string arg;
		for (size_t i = 0; i < raw[k].size(); ++i) {
			if (raw[k][i] == '%' && i + 1 < raw[k].size()) {
				const char code = raw[k][++i];
				if (code == '%')
					arg += '%';
				else if (code == 'd')
					arg += fs::path(files.front()).parent_path().string();
			} else {
				arg += raw[k][i];
			}
		}
		argv.push_back(arg);
	}
	return argv;
}

// A command line whose %-codes a file manager replaces with shell-quoted
// text before running it: %% is '%', and each code in `codes` its text.
std::string substitute(const std::string& line, const std::map<char, std::string>& codes)
{
	std::string out;
	for (size_t i = 0; i < line.size(); ++i) {
		if (line[i] != '%' || i + 1 == line.size()) {
			out += line[i];
			continue;
		}
		const char code = line[++i];
		if (code == '%')
			out += '%';
		else if (codes.count(code) != 0)
			out += codes.at(code);
	}
	return out;
}

std::string joined_quoted(const std::vector<std::string>& paths)
{
	std::string out;
	for (const std::string& path : paths)
		out += (out.empty() ? "" : " ") + glib_shell_quote(path);
	return out;
}

// A name as Nautilus passes it to a script: GLib expands the desktop
// field codes in it, so "%%" becomes '%' and every other '%' goes with the
// character after it (no code has anything to expand to there).
std::string nautilus_argument(const std::string& name)
{
	std::string out;
	for (size_t i = 0; i < name.size(); ++i) {
		if (name[i] != '%') {
			out += name[i];
		} else if (i + 1 < name.size()) {
			if (name[++i] == '%')
				out += '%';
		}
	}
	return out;
}

// The letter of the first field code of a command line ('\0' for none).
// Caja and PCManFM-Qt run a line whose first code names one file (%f,
// %d, %b, %u, ...) once for each selected file.
char first_field_code(const std::string& line)
{
	for (size_t i = 0; i + 1 < line.size(); ++i) {
		if (line[i] != '%')
			continue;
		if (line[i + 1] != '%')
			return line[i + 1];
		++i;
	}
	return '\0';
}

class IntegrateTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(env_.ok());
		ASSERT_TRUE(is_built(host_path())) << host_path();
		env_.set("XDG_CONFIG_HOME", env_.file("config"));
		env_.set("XDG_STATE_HOME", env_.file("state"));
		// No Thunar defaults from the machine's /etc/xdg, and no entries
		// installed with a wellkit of the machine's.
		env_.set("XDG_CONFIG_DIRS", env_.file("system"));
		env_.set("XDG_DATA_DIRS", env_.file("system/share"));
		ASSERT_TRUE(make_dirs(env_.tracker_addons()));
		ASSERT_TRUE(install(kTestAddOn, kProbe));
	}

	[[nodiscard]] bool install(const std::string& from, const std::string& name) const
	{
		return install_program(from, env_.tracker_addons() + "/" + name);
	}

	[[nodiscard]] static bool install_program(const std::string& from, const std::string& to)
	{
		const std::string bytes = read_file(from);
		return !bytes.empty() && write_file(to, bytes) && chmod(to.c_str(), 0755) == 0;
	}

	// integrate finds the file managers' programs on PATH: the run's PATH
	// is the folder "managers", where a test puts the ones it wants found.
	RunResult integrate(const std::vector<std::string>& more = {}) const
	{
		std::vector<std::string> argv = {host_path(), "integrate"};
		argv.insert(argv.end(), more.begin(), more.end());
		std::map<std::string, std::string> env = env_.env();
		env["PATH"] = env_.file("managers");
		return run_process(argv, env);
	}

	std::string data(const std::string& relative) const { return env_.file("data/" + relative); }
	std::string uca() const { return env_.file("config/Thunar/uca.xml"); }
	// Where the user's files live: data, config and state, and the
	// system's config folders.
	std::vector<std::string> user_tree() const
	{
		std::vector<std::string> all;
		for (const char* top : {"data", "config", "state", "system"}) {
			for (const std::string& entry : tree(env_.file(top)))
				all.push_back(std::string(top) + "/" + entry);
		}
		std::sort(all.begin(), all.end());
		return all;
	}

	IsolatedEnv env_;
};

// The files one add-on's entries are, relative to the user's folders.
std::vector<std::string> entry_files(const std::string& name, const std::string& id, bool icons)
{
	std::vector<std::string> files = {
	    "data/file-manager/actions/wellkit-" + id + ".desktop",
	    "data/kio/servicemenus/wellkit-" + id + ".desktop x",
	    "data/nautilus/scripts/" + name + " x",
	    "data/nemo/actions/wellkit-" + id + ".nemo_action",
	};
	if (icons) {
		files.push_back("data/icons/hicolor/16x16/apps/wellkit-" + id + ".png");
		files.push_back("data/icons/hicolor/32x32/apps/wellkit-" + id + ".png");
	}
	return files;
}

// The files the undo entry is, which integrate writes beside the add-ons'.
std::vector<std::string> undo_entry_files()
{
	return entry_files("Undo Last Attribute Change", "undo", false);
}

// files and the undo entry's.
std::vector<std::string> with_undo_entry(std::vector<std::string> files)
{
	const std::vector<std::string> undo = undo_entry_files();
	files.insert(files.end(), undo.begin(), undo.end());
	return files;
}

std::vector<std::string> with_folders(std::vector<std::string> files,
                                      const std::vector<std::string>& kept)
{
	for (const std::string& file : std::vector<std::string>(files)) {
		for (size_t slash = file.find('/', file.find('/') + 1); slash != std::string::npos;
		     slash = file.find('/', slash + 1))
			files.push_back(file.substr(0, slash + 1));
	}
	files.insert(files.end(), kept.begin(), kept.end());
	std::sort(files.begin(), files.end());
	files.erase(std::unique(files.begin(), files.end()), files.end());
	return files;
}

TEST_F(IntegrateTest, InstallReinstallAndRemoveLeaveExactlyTheExpectedFiles)
{
	if (is_built(addon_path("Dupwell"))) {
		ASSERT_TRUE(install(addon_path("Dupwell"), "Dupwell"));
	}
	const bool dupwell = is_built(addon_path("Dupwell"));
	// The user's own: Thunar actions, a Nautilus script and a Nemo action.
	ASSERT_TRUE(make_dirs(env_.file("config/Thunar")));
	ASSERT_TRUE(write_file(uca(), kUserUca));
	ASSERT_TRUE(make_dirs(data("nautilus/scripts")));
	ASSERT_TRUE(write_file(data("nautilus/scripts/Mine"), "#!/bin/sh\n"));
	ASSERT_TRUE(make_dirs(data("nemo/actions")));
	ASSERT_TRUE(write_file(data("nemo/actions/mine.nemo_action"), "[Nemo Action]\n"));
	const std::vector<std::string> before = user_tree();

	RunResult first = integrate();
	ASSERT_TRUE(first.exited(0)) << first.describe();
	EXPECT_EQ(first.err, "");
	std::vector<std::string> files = with_undo_entry(entry_files(kProbe, kProbeId, false));
	if (dupwell) {
		const std::vector<std::string> more = entry_files("Copy Attributes\u2026", "Dupwell", true);
		files.insert(files.end(), more.begin(), more.end());
	}
	files.push_back("state/wellkit/integrated");
	EXPECT_EQ(user_tree(), with_folders(files, before));
	const std::string merged = read_file(uca());
	// The user's part is untouched and ours comes before </actions>.
	const std::string user_head = std::string(kUserUca).substr(0, std::strlen(kUserUca) - 11);
	EXPECT_EQ(merged.substr(0, user_head.size()), user_head);
	EXPECT_EQ(merged.substr(merged.size() - 11), "</actions>\n");
	EXPECT_NE(merged.find(std::string("<unique-id>wellkit-") + kProbeId + "</unique-id>"),
	          std::string::npos);

	// Again: nothing is rewritten.
	const auto stamped = stamps(env_.root());
	RunResult again = integrate();
	ASSERT_TRUE(again.exited(0)) << again.describe();
	const std::string closing = std::string(dupwell ? "2 add-ons" : "1 add-on") +
	                            " in the file managers' menus; nothing changed\n";
	ASSERT_GE(again.out.size(), closing.size());
	EXPECT_EQ(again.out.substr(again.out.size() - closing.size()), closing);
	EXPECT_EQ(again.out.find("  wrote "), std::string::npos) << again.out;
	EXPECT_EQ(again.out.find("  updated "), std::string::npos) << again.out;
	EXPECT_EQ(stamps(env_.root()), stamped);

	// An add-on taken out of the Tracker folder loses its entries.
	if (dupwell) {
		ASSERT_EQ(unlink((env_.tracker_addons() + "/Dupwell").c_str()), 0);
		RunResult fewer = integrate();
		ASSERT_TRUE(fewer.exited(0)) << fewer.describe();
		std::vector<std::string> left = with_undo_entry(entry_files(kProbe, kProbeId, false));
		left.push_back("state/wellkit/integrated");
		std::vector<std::string> expected = with_folders(left, before);
		// The icon folders it made stay recorded until --remove.
		for (const char* folder : {"data/icons/", "data/icons/hicolor/",
		                           "data/icons/hicolor/16x16/", "data/icons/hicolor/16x16/apps/",
		                           "data/icons/hicolor/32x32/", "data/icons/hicolor/32x32/apps/"})
			expected.push_back(folder);
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(user_tree(), expected);
		EXPECT_EQ(read_file(uca()).find("wellkit-Dupwell"), std::string::npos);
	}

	RunResult removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	EXPECT_EQ(removed.err, "");
	EXPECT_EQ(user_tree(), before);
	EXPECT_EQ(read_file(uca()), kUserUca);
	RunResult twice = integrate({"--remove"});
	ASSERT_TRUE(twice.exited(0)) << twice.describe();
	EXPECT_EQ(twice.out, "no add-on in the file managers' menus; nothing changed\n");
}

TEST_F(IntegrateTest, StartingFromNothingRemoveLeavesNothing)
{
	const std::vector<std::string> before = user_tree();
	RunResult first = integrate();
	ASSERT_TRUE(first.exited(0)) << first.describe();
	std::vector<std::string> files = with_undo_entry(entry_files(kProbe, kProbeId, false));
	files.push_back("config/Thunar/uca.xml");
	files.push_back("state/wellkit/integrated");
	EXPECT_EQ(user_tree(), with_folders(files, before));
	RunResult removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	EXPECT_EQ(user_tree(), before);
}

// Runs that overlap take turns: whichever of an integrate and a --remove
// started at the same moment goes first, the entries on disk are exactly
// the ones the record lists.
TEST_F(IntegrateTest, OverlappingRunsKeepTheRecordTrue)
{
	const std::vector<std::string> entries = with_undo_entry(entry_files(kProbe, kProbeId, false));
	for (int round = 0; round < 12; round++) {
		SCOPED_TRACE("round " + std::to_string(round));
		auto installing = std::async(std::launch::async, [this] { return integrate(); });
		auto removing = std::async(std::launch::async, [this] { return integrate({"--remove"}); });
		const RunResult installed = installing.get();
		const RunResult removed = removing.get();
		ASSERT_TRUE(installed.exited(0)) << installed.describe();
		ASSERT_TRUE(removed.exited(0)) << removed.describe();

		// The record's lines are "file PATH", with \\ and \n escaped.
		std::set<std::string> recorded;
		std::istringstream record(read_file(env_.file("state/wellkit/integrated")));
		for (std::string line; std::getline(record, line);) {
			if (line.compare(0, 5, "file ") != 0)
				continue;
			std::string path;
			for (size_t i = 5; i < line.size(); ++i) {
				if (line[i] == '\\' && i + 1 < line.size())
					path += line[++i] == 'n' ? '\n' : line[i];
				else
					path += line[i];
			}
			recorded.insert(path);
		}
		std::set<std::string> present;
		for (const std::string& entry : entries) {
			const std::string path = env_.file(entry.substr(0, entry.find(" x")));
			if (access(path.c_str(), F_OK) == 0)
				present.insert(path);
		}
		EXPECT_EQ(present, recorded);
	}
}

TEST_F(IntegrateTest, GeneratedFilesParse)
{
	if (is_built(addon_path("Dupwell"))) {
		ASSERT_TRUE(install(addon_path("Dupwell"), "Dupwell"));
	}
	RunResult r = integrate();
	ASSERT_TRUE(r.exited(0)) << r.describe();

	// Every key file loads in GLib, and its labels and tooltips read back
	// as written: an add-on of wellkit's by the action's words, with its
	// name in the tooltip; any other by its own name (Nemo expands %-codes
	// in its label and comment, so there '%' is doubled).
	struct Label {
		std::string file, group, key, expected;
	};
	const std::string name = kProbe;
	const std::string nemo_name = "Probe 'q' \"$x\" `y` %%d\\";
	const std::string probe_tip = name + ": runs this Tracker add-on on the selected files";
	const std::string nemo_tip = nemo_name + ": runs this Tracker add-on on the selected files";
	const std::string probe_id = kProbeId;
	const std::string copy = "Copy Attributes\u2026";
	const std::string copy_tip =
	    "Dupwell: choose string attributes of the first selected file to copy to the clipboard";
	std::vector<Label> labels = {
	    {"nemo/actions/wellkit-" + probe_id + ".nemo_action", "Nemo Action", "Name", nemo_name},
	    {"nemo/actions/wellkit-" + probe_id + ".nemo_action", "Nemo Action", "Comment", nemo_tip},
	    {"kio/servicemenus/wellkit-" + probe_id + ".desktop", "Desktop Entry", "Name", name},
	    {"kio/servicemenus/wellkit-" + probe_id + ".desktop", "Desktop Entry", "Comment",
	     probe_tip},
	    {"kio/servicemenus/wellkit-" + probe_id + ".desktop", "Desktop Action run", "Name", name},
	    {"file-manager/actions/wellkit-" + probe_id + ".desktop", "Desktop Entry", "Name", name},
	    {"file-manager/actions/wellkit-" + probe_id + ".desktop", "Desktop Entry", "Tooltip",
	     probe_tip},
	    {"file-manager/actions/wellkit-" + probe_id + ".desktop", "X-Action-Profile run", "Name",
	     name},
	};
	if (is_built(addon_path("Dupwell"))) {
		const std::vector<Label> more = {
		    {"nemo/actions/wellkit-Dupwell.nemo_action", "Nemo Action", "Name", copy},
		    {"nemo/actions/wellkit-Dupwell.nemo_action", "Nemo Action", "Comment", copy_tip},
		    {"kio/servicemenus/wellkit-Dupwell.desktop", "Desktop Action run", "Name", copy},
		    {"kio/servicemenus/wellkit-Dupwell.desktop", "Desktop Entry", "Comment", copy_tip},
		    {"file-manager/actions/wellkit-Dupwell.desktop", "Desktop Entry", "Name", copy},
		    {"file-manager/actions/wellkit-Dupwell.desktop", "Desktop Entry", "Tooltip", copy_tip},
		};
		labels.insert(labels.end(), more.begin(), more.end());
		// Nautilus shows a script by its file's name; Thunar its name and
		// its description.
		EXPECT_EQ(access(data("nautilus/scripts/" + copy).c_str(), X_OK), 0);
		const std::string actions = read_file(uca());
		EXPECT_NE(actions.find("<name>" + copy + "</name>\n\t\t<unique-id>wellkit-Dupwell<"),
		          std::string::npos)
		    << actions;
		EXPECT_NE(actions.find("<description>" + copy_tip + "</description>"), std::string::npos)
		    << actions;
	}
	for (const Label& label : labels) {
		SCOPED_TRACE(label.file + " [" + label.group + "] " + label.key);
		EXPECT_EQ(key_file_value(read_file(data(label.file)), label.group, label.key),
		          label.expected);
	}

	// desktop-file-validate knows the application entry's rules; the
	// Service type (Dolphin) and the Action type (Caja, PCManFM-Qt) extend
	// them, so only the errors that say exactly that are expected.
	if (!on_path("desktop-file-validate")) {
		GTEST_SKIP() << "desktop-file-validate is missing (Debian package desktop-file-utils)";
	}
	const std::vector<std::string> extension_errors = {
	    "is not a registered type value",
	    "while this key is only valid for type \"Application\"",
	    "keys extending the format should start with \"X-\"",
	    "\"all\" is an unregistered media type",
	};
	for (const std::string& id : {std::string(kProbeId), std::string("Dupwell")}) {
		for (const std::string& file : {data("kio/servicemenus/wellkit-" + id + ".desktop"),
		                                data("file-manager/actions/wellkit-" + id + ".desktop")}) {
			if (access(file.c_str(), F_OK) != 0)
				continue;
			SCOPED_TRACE(file);
			RunResult v = run_process({"desktop-file-validate", file}, {});
			std::string rest;
			size_t at = 0;
			const std::string all = v.out + v.err;
			while (at < all.size()) {
				size_t end = all.find('\n', at);
				if (end == std::string::npos)
					end = all.size();
				const std::string line = all.substr(at, end - at);
				at = end + 1;
				bool expected = false;
				for (const std::string& known : extension_errors)
					expected = expected || line.find(known) != std::string::npos;
				if (!expected)
					rest += line + "\n";
			}
			EXPECT_EQ(rest, "") << all;
		}
	}

	if (!on_path("xmllint"))
		GTEST_SKIP() << "xmllint is missing (Debian package libxml2-utils)";
	RunResult parsed = run_process({"xmllint", "--noout", uca()}, {});
	EXPECT_TRUE(parsed.exited(0)) << parsed.describe();
	RunResult script =
	    run_process({"/bin/sh", "-n", data(std::string("nautilus/scripts/") + kProbe)}, {});
	EXPECT_TRUE(script.exited(0)) << script.describe();
}

// What the test add-on prints for `selection` (leaf names in `folder`,
// first selected first), each leaf's test.note being "note N" for its
// place N, after a run whose record was `before`.
std::string probe_trace(const std::string& folder, const std::vector<std::string>& selection,
                        const std::vector<std::string>& leaves, const std::string& before)
{
	std::string out = "TestAddOn -- process_refs() constructed\n"
	                  "folder: " +
	                  folder +
	                  "\n"
	                  "be_app: application/x-vnd.Wellkit-Tracker\n"
	                  "refs: " +
	                  std::to_string(selection.size()) + ", type 0x52524546\n";
	std::string record;
	for (size_t i = 0; i < selection.size(); ++i) {
		out += "ref " + std::to_string(i) + ": " + folder + "/" + selection[i] + "\n";
		size_t place = std::find(leaves.begin(), leaves.end(), selection[i]) - leaves.begin();
		out += "  note: \"note " + std::to_string(place) + "\"\n  seen: 4\n";
		record += (record.empty() ? "" : " ") + selection[i];
	}
	return out + "clipboard before: " + before + "\nclipboard after: " + record + " (committed)\n";
}

TEST_F(IntegrateTest, EachFileManagerDeliversTheSelectionWholeAndInOrder)
{
	// The entries name the program that wrote them, here a copy in a folder
	// whose name every format must quote.
	const std::string bin = env_.file("bin 'q' \"$x\" `y` %d\\");
	ASSERT_TRUE(make_dirs(bin));
	ASSERT_TRUE(install_program(host_path(), bin + "/wellkit"));
	RunResult r = env_.run({bin + "/wellkit", "integrate"});
	ASSERT_TRUE(r.exited(0)) << r.describe();

	const std::string folder = env_.file("shown files");
	ASSERT_TRUE(make_dirs(folder));
	const std::vector<std::string> leaves = {"-dash",      "with space", "it's \"quoted\"",
	                                         "$HOME `id`", "new\nline",  "back\\slash 100%d %F"};
	for (size_t i = 0; i < leaves.size(); ++i) {
		ASSERT_TRUE(write_file(folder + "/" + leaves[i], "x"));
		const std::string note = "note " + std::to_string(i);
		ASSERT_TRUE(set_xattr(folder + "/" + leaves[i], "test.note",
		                      std::string(note.c_str(), note.size() + 1)));
	}
	const std::vector<std::string> selection = {leaves[4], leaves[0], leaves[5],
	                                            leaves[1], leaves[3], leaves[2]};
	std::vector<std::string> paths;
	for (const std::string& leaf : selection)
		paths.push_back(folder + "/" + leaf);

	const std::string nautilus = read_file(data(std::string("nautilus/scripts/") + kProbe));
	const std::string nemo =
	    read_file(data(std::string("nemo/actions/wellkit-") + kProbeId + ".nemo_action"));
	const std::string dolphin =
	    read_file(data(std::string("kio/servicemenus/wellkit-") + kProbeId + ".desktop"));
	const std::string action =
	    read_file(data(std::string("file-manager/actions/wellkit-") + kProbeId + ".desktop"));
	ASSERT_EQ(key_file_value(nemo, "Nemo Action", "Quote"), "single");
	const std::string nemo_exec = key_file_value(nemo, "Nemo Action", "Exec");
	const std::string dolphin_exec = key_file_value(dolphin, "Desktop Action run", "Exec");
	const std::string action_exec = key_file_value(action, "X-Action-Profile run", "Exec");
	ASSERT_EQ(desktop_exec(dolphin_exec, paths).front(), bin + "/wellkit") << dolphin_exec;
	ASSERT_EQ(glib_shell_split(substitute(nemo_exec, {})).front(), bin + "/wellkit") << nemo_exec;
	// Once for all the files, not once for each.
	EXPECT_EQ(first_field_code(action_exec), 'F') << action_exec;

	std::string thunar_command;
	if (on_path("xmllint")) {
		RunResult got = run_process(
		    {"xmllint", "--xpath",
		     std::string("string(//action[unique-id='wellkit-") + kProbeId + "']/command)", uca()},
		    {});
		ASSERT_TRUE(got.exited(0)) << got.describe();
		thunar_command = got.out;
		if (!thunar_command.empty() && thunar_command.back() == '\n')
			thunar_command.pop_back();
		EXPECT_EQ(first_field_code(thunar_command), 'F') << thunar_command;
	}

	struct Case {
		const char* manager;
		// The program's arguments and the folder it starts in.
		std::function<std::vector<std::string>()> argv;
		std::string cwd;
		std::map<std::string, std::string> env;
	};
	const std::string elsewhere = env_.file("home");
	std::vector<std::string> relative = selection;
	relative.insert(relative.begin(), data(std::string("nautilus/scripts/") + kProbe));
	std::string selected_paths;
	for (const std::string& path : paths)
		selected_paths += path + "\n";
	std::vector<std::string> dropped = {relative.front()};
	for (const std::string& leaf : selection)
		dropped.push_back(nautilus_argument(leaf));
	ASSERT_NE(dropped, relative);
	const std::vector<Case> cases = {
	    // Nautilus runs the script in the shown folder with the selected
	    // files' names as arguments.
	    {"Nautilus",
	     [&] { return relative; },
	     folder,
	     {{"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", selected_paths},
	      {"NAUTILUS_SCRIPT_CURRENT_URI", "file://" + folder}}},
	    // As Nautilus really passes them: the %-sequences dropped from the
	    // arguments, the paths whole in the list.
	    {"Nautilus, %-sequences dropped",
	     [&] { return dropped; },
	     folder,
	     {{"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", selected_paths},
	      {"NAUTILUS_SCRIPT_CURRENT_URI", "file://" + folder}}},
	    // Nemo single-quotes each path of %F and %P and splits the line as
	    // GLib's shell parser does.
	    {"Nemo",
	     [&] {
		     return glib_shell_split(substitute(
		         nemo_exec, {{'F', joined_quoted(paths)}, {'P', glib_shell_quote(folder)}}));
	     },
	     elsewhere,
	     {}},
	    // Dolphin expands %F by the Desktop Entry rules and starts the
	    // program in the folder of the first file.
	    {"Dolphin", [&] { return desktop_exec(dolphin_exec, paths); }, folder, {}},
	    // The file-manager actions of Caja and PCManFM-Qt, started in some
	    // other folder: %F by the Desktop Entry rules, and as their GLib
	    // code does it, substituting shell-quoted paths into the line and
	    // splitting it (a %d, which the line must not hold, as the folder).
	    {"Caja and PCManFM-Qt, Desktop Entry rules",
	     [&] { return desktop_exec(action_exec, paths); },
	     elsewhere,
	     {}},
	    {"Caja and PCManFM-Qt, substituted and split",
	     [&] {
		     return glib_shell_split(substitute(
		         action_exec, {{'F', joined_quoted(paths)}, {'d', glib_shell_quote(folder)}}));
	     },
	     elsewhere,
	     {}},
	    // Thunar single-quotes the paths of %F (and of %d, which the line
	    // must not hold) and runs the command with /bin/sh -c.
	    {"Thunar",
	     [&] {
		     return std::vector<std::string>{
		         "/bin/sh", "-c",
		         substitute(thunar_command,
		                    {{'F', joined_quoted(paths)}, {'d', glib_shell_quote(folder)}})};
	     },
	     elsewhere,
	     {}},
	    // The same line split by GLib instead of a shell reaches the same.
	    {"Thunar, split by GLib",
	     [&] {
		     return glib_shell_split(substitute(
		         thunar_command, {{'F', joined_quoted(paths)}, {'d', glib_shell_quote(folder)}}));
	     },
	     elsewhere,
	     {}},
	};
	const std::string log = env_.file(std::string("state/wellkit/") + kProbeId + ".log");
	std::string before = "(none)";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.manager);
		if (std::string(c.manager).compare(0, 6, "Thunar") == 0 && thunar_command.empty()) {
			std::printf("Thunar skipped: xmllint is missing (Debian package libxml2-utils)\n");
			continue;
		}
		(void)unlink(log.c_str());
		std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh",
		                                 c.cwd};
		const std::vector<std::string> command = c.argv();
		argv.insert(argv.end(), command.begin(), command.end());
		for (const auto& [name, value] : c.env)
			env_.set(name, value);
		RunResult run = env_.run(argv);
		for (const auto& entry : c.env)
			env_.set(entry.first, kUnsetVariable);
		ASSERT_TRUE(run.exited(0)) << run.describe();
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, "");
		const std::string logged = read_file(log);
		const size_t first_line = logged.find('\n');
		ASSERT_NE(first_line, std::string::npos) << logged;
		const std::string header = logged.substr(0, first_line);
		EXPECT_EQ(header.compare(0, 9, "wellkit: "), 0) << header;
		EXPECT_NE(header.find(std::string(": ") + kProbe + " on 6 selected, process "),
		          std::string::npos)
		    << header;
		EXPECT_EQ(logged.substr(first_line + 1), probe_trace(folder, selection, leaves, before));
		before.clear();
		for (const std::string& leaf : selection)
			before += (before.empty() ? "" : " ") + leaf;
	}
}

// The Nautilus script takes the selection from Nautilus's list of paths
// only when a name lost a %-sequence on the way and the list matches the
// arguments; names with line ends take as many lines of it as they have.
TEST_F(IntegrateTest, TheNautilusScriptMendsNamesThatLostTheirPercent)
{
	RunResult r = integrate();
	ASSERT_TRUE(r.exited(0)) << r.describe();
	const std::string script = data(std::string("nautilus/scripts/") + kProbe);
	const std::string folder = env_.file("shown");
	ASSERT_TRUE(make_dirs(folder));
	const std::vector<std::string> leaves = {"100% sure.txt", "it's \"it\"", "two\nlines\n",
	                                         "plain",         "%%x",         "100sure.txt"};
	for (size_t i = 0; i < leaves.size(); ++i) {
		const std::string note = "note " + std::to_string(i);
		ASSERT_TRUE(write_file(folder + "/" + leaves[i], "x"));
		ASSERT_TRUE(set_xattr(folder + "/" + leaves[i], "test.note",
		                      std::string(note.c_str(), note.size() + 1)));
	}
	struct Case {
		const char* what;
		std::vector<std::string> selection;
		// The list's entries (selection when empty).
		std::vector<std::string> listed;
		// What reaches the add-on (selection when empty).
		std::vector<std::string> expected;
	};
	const Case cases[] = {
	    {"a '%' in a name: the list", {"100% sure.txt", "it's \"it\"", "%%x"}, {}, {}},
	    {"a '%' and a line end", {"two\nlines\n", "100% sure.txt", "plain"}, {}, {}},
	    {"no '%': the arguments", {"plain", "two\nlines\n"}, {}, {}},
	    // A list that belongs to another selection is not used: the
	    // arguments, as they came, are all there is.
	    {"a list that does not match",
	     {"100% sure.txt", "plain"},
	     {"100% sure.txt"},
	     {"100sure.txt", "plain"}},
	};
	const std::string log = env_.file(std::string("state/wellkit/") + kProbeId + ".log");
	std::string before = "(none)";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> argv = {"/bin/sh", "-c",   "cd \"$1\" && shift && exec \"$@\"",
		                                 "sh",      folder, script};
		for (const std::string& leaf : c.selection)
			argv.push_back(nautilus_argument(leaf));
		std::string list;
		for (const std::string& leaf : c.listed.empty() ? c.selection : c.listed)
			list += folder + "/" + leaf + "\n";
		env_.set("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", list);
		(void)unlink(log.c_str());
		RunResult run = env_.run(argv);
		ASSERT_TRUE(run.exited(0)) << run.describe();
		const std::string logged = read_file(log);
		const std::vector<std::string>& expected = c.expected.empty() ? c.selection : c.expected;
		EXPECT_EQ(logged.substr(logged.find('\n') + 1),
		          probe_trace(folder, expected, leaves, before));
		before.clear();
		for (const std::string& leaf : expected)
			before += (before.empty() ? "" : " ") + leaf;
	}
}

// A user without a uca.xml sees Thunar's defaults from the first
// Thunar/uca.xml of XDG_CONFIG_DIRS; the one integrate makes keeps them,
// and --remove gives back no file, or what the user added since.
TEST_F(IntegrateTest, ANewUcaFileKeepsThunarsDefaults)
{
	// Thunar's own file declares its elements.
	std::string defaults = kUserUca;
	defaults.insert(defaults.find("<actions>"),
	                "<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n"
	                "  <!ATTLIST name xml:lang CDATA #IMPLIED>\n]>\n");
	const std::string later = "<?xml version=\"1.0\"?>\n<actions>\n</actions>\n";
	ASSERT_TRUE(make_dirs(env_.file("system/first/Thunar")));
	ASSERT_TRUE(make_dirs(env_.file("system/second/Thunar")));
	ASSERT_TRUE(write_file(env_.file("system/first/Thunar/uca.xml"), defaults));
	ASSERT_TRUE(write_file(env_.file("system/second/Thunar/uca.xml"), later));
	env_.set("XDG_CONFIG_DIRS", "relative/folder:" + env_.file("system/none") + ":" +
	                                env_.file("system/first/") + ":" + env_.file("system/second"));
	const std::vector<std::string> before = user_tree();
	const std::string ours = std::string("<unique-id>wellkit-") + kProbeId + "</unique-id>";

	RunResult first = integrate();
	ASSERT_TRUE(first.exited(0)) << first.describe();
	EXPECT_EQ(first.err, "");
	const std::string made = read_file(uca());
	const std::string head = defaults.substr(0, defaults.size() - 11);
	EXPECT_EQ(made.substr(0, head.size()), head);
	EXPECT_NE(made.find(ours), std::string::npos) << made;
	RunResult removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	EXPECT_EQ(user_tree(), before);

	// The defaults changed since: still no file of the user's.
	RunResult again = integrate();
	ASSERT_TRUE(again.exited(0)) << again.describe();
	ASSERT_TRUE(write_file(env_.file("system/first/Thunar/uca.xml"), later));
	removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	ASSERT_TRUE(write_file(env_.file("system/first/Thunar/uca.xml"), defaults));
	EXPECT_EQ(user_tree(), before);

	// An action the user added in Thunar stays, with the defaults.
	again = integrate();
	ASSERT_TRUE(again.exited(0)) << again.describe();
	std::string edited = read_file(uca());
	const std::string mine = "<action><name>Mine</name><unique-id>1-2</unique-id></action>\n";
	edited.insert(edited.find("</actions>"), mine);
	ASSERT_TRUE(write_file(uca(), edited));
	removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	std::string expected = defaults;
	expected.insert(expected.find("</actions>"), mine);
	EXPECT_EQ(read_file(uca()), expected);
	ASSERT_EQ(unlink(uca().c_str()), 0);
	ASSERT_EQ(rmdir(env_.file("config/Thunar").c_str()), 0);

	// Defaults that are not well-formed: a file of our actions alone, and
	// nothing left after --remove.
	ASSERT_TRUE(write_file(env_.file("system/first/Thunar/uca.xml"), "<actions>"));
	RunResult damaged = integrate();
	ASSERT_TRUE(damaged.exited(0)) << damaged.describe();
	EXPECT_EQ(damaged.err, "wellkit: " + env_.file("system/first/Thunar/uca.xml") +
	                           " is not a well-formed actions file (line 1: the file ends inside "
	                           "<actions>); " +
	                           uca() + " starts without its actions\n");
	EXPECT_EQ(read_file(uca()).find("Open Terminal Here"), std::string::npos);
	removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	ASSERT_TRUE(write_file(env_.file("system/first/Thunar/uca.xml"), defaults));
	EXPECT_EQ(user_tree(), before);
}

// What integrate says: for each file manager whether its program is on
// PATH, where its entries show and what became of each of its files.
TEST_F(IntegrateTest, TheReportNamesEachManagerItsPlaceAndItsFiles)
{
	ASSERT_TRUE(make_dirs(env_.file("managers")));
	// A file that is not executable is no program: Nemo counts as absent.
	for (const char* program : {"thunar", "caja", "pcmanfm-qt", "nemo"}) {
		const std::string file = env_.file(std::string("managers/") + program);
		ASSERT_TRUE(write_file(file, "#!/bin/sh\n"));
		ASSERT_EQ(chmod(file.c_str(), std::string(program) == "nemo" ? 0644 : 0755), 0);
	}
	const std::string nautilus = data(std::string("nautilus/scripts/") + kProbe);
	const std::string nemo = data(std::string("nemo/actions/wellkit-") + kProbeId + ".nemo_action");
	const std::string dolphin =
	    data(std::string("kio/servicemenus/wellkit-") + kProbeId + ".desktop");
	const std::string actions =
	    data(std::string("file-manager/actions/wellkit-") + kProbeId + ".desktop");
	const auto report = [&](const std::string& caja, const std::string& done) {
		return "Thunar (installed): its context menu, with icons only where GTK shows menu images\n"
		       "  " +
		       done + " " + uca() +
		       "\n"
		       "Nautilus (not installed; set up for when it is): the Scripts submenu of its "
		       "context menu, without icons\n"
		       "  " +
		       done + " " + nautilus + "\n  " + done + " " +
		       data("nautilus/scripts/Undo Last Attribute Change") +
		       "\n"
		       "Nemo (not installed; set up for when it is): its context menu, without icons\n"
		       "  " +
		       done + " " + nemo + "\n  " + done + " " +
		       data("nemo/actions/wellkit-undo.nemo_action") +
		       "\n"
		       "Dolphin (not installed; set up for when it is): the Actions submenu of its "
		       "context menu, with icons\n"
		       "  " +
		       done + " " + dolphin + "\n  " + done + " " +
		       data("kio/servicemenus/wellkit-undo.desktop") +
		       "\n"
		       "Caja (" +
		       caja +
		       "): the \"Caja-Actions actions\" submenu of its context menu, without icons\n"
		       "  " +
		       done + " " + actions + "\n  " + done + " " +
		       data("file-manager/actions/wellkit-undo.desktop") +
		       "\n"
		       "PCManFM-Qt (installed): its context menu, with icons\n"
		       "  the same entries as Caja\n"
		       "1 add-on in the file managers' menus" +
		       (done == "unchanged" ? "; nothing changed\n" : "\n");
	};
	RunResult first = integrate();
	ASSERT_TRUE(first.exited(0)) << first.describe();
	EXPECT_EQ(first.out, report("installed, but shows no entry without caja-actions", "wrote"));
	EXPECT_EQ(first.err, "");

	const std::string tool = env_.file("managers/caja-actions-run");
	ASSERT_TRUE(write_file(tool, "#!/bin/sh\n"));
	ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
	RunResult again = integrate();
	ASSERT_TRUE(again.exited(0)) << again.describe();
	EXPECT_EQ(again.out, report("installed", "unchanged"));
}

// Entries an earlier integrate wrote under the add-on's name (a Nautilus
// script "Dupwell") give way to the ones named by the label.
TEST_F(IntegrateTest, EntriesNamedByAnEarlierVersionAreReplaced)
{
	ASSERT_TRUE(install(kTestAddOn, "Dupwell"));
	const std::string old = data("nautilus/scripts/Dupwell");
	ASSERT_TRUE(make_dirs(data("nautilus/scripts")));
	ASSERT_TRUE(write_file(old,
	                       "#!/bin/sh\n# Made by wellkit integrate; wellkit integrate --remove "
	                       "takes it away.\nexec true\n"));
	ASSERT_TRUE(make_dirs(env_.file("state/wellkit")));
	ASSERT_TRUE(write_file(env_.file("state/wellkit/integrated"),
	                       "# wellkit integrate: what it wrote; wellkit integrate --remove takes "
	                       "it away.\nfile " +
	                           old + "\n"));
	RunResult r = integrate();
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_NE(r.out.find("  removed " + old + "\n"), std::string::npos) << r.out;
	EXPECT_EQ(access(old.c_str(), F_OK), -1);
	EXPECT_EQ(access(data("nautilus/scripts/Copy Attributes\u2026").c_str(), X_OK), 0);
}

// An add-on named as another's label would share its Nautilus script: the
// add-on wellkit ships keeps it, the other is left out of Nautilus's menu
// with a message, and its other entries are written.
TEST_F(IntegrateTest, AnAddOnNamedAsAnotherEntrysLabelIsLeftOutOfNautilus)
{
	ASSERT_TRUE(install(kTestAddOn, "Dropwell"));
	ASSERT_TRUE(install(kTestAddOn, "Paste Attributes"));
	RunResult r = integrate();
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(r.err, "wellkit: left out " + data("nautilus/scripts/Paste Attributes") +
	                     " for the add-on \"Paste Attributes\": another entry has that name\n");
	EXPECT_NE(read_file(data("nautilus/scripts/Paste Attributes")).find(" -- 'Dropwell' "),
	          std::string::npos);
	EXPECT_EQ(access(data("nemo/actions/wellkit-Paste_20Attributes.nemo_action").c_str(), F_OK), 0);
	RunResult removed = integrate({"--remove"});
	EXPECT_TRUE(removed.exited(0)) << removed.describe();
	EXPECT_EQ(access(data("nautilus/scripts/Paste Attributes").c_str(), F_OK), -1);
}

// The entries installed with wellkit (for Nemo, Dolphin, Caja and
// PCManFM-Qt, in a folder of XDG_DATA_DIRS, or in the user's own data
// folder for an install there) take the place of the user's: integrate
// writes none of those, takes away the ones it wrote before, and never
// touches the installed ones.
TEST_F(IntegrateTest, EntriesInstalledWithWellkitTakeThePlaceOfTheUsers)
{
	ASSERT_TRUE(install(kTestAddOn, "Dropwell"));
	const std::string share = env_.file("system/share");
	const std::string paste = "Paste Attributes";
	RunResult first = integrate();
	ASSERT_TRUE(first.exited(0)) << first.describe();
	const std::vector<std::string> before = user_tree();
	for (const std::string& entry : entry_files(paste, "Dropwell", false))
		EXPECT_NE(std::find(before.begin(), before.end(), entry), before.end()) << entry;

	RunResult made = run_process({kInstalledEntries, host_path(), share}, {});
	ASSERT_TRUE(made.exited(0)) << made.describe();
	const std::vector<std::string> installed = {"file-manager/actions/",
	                                            "file-manager/actions/wellkit.Dropwell.desktop",
	                                            "file-manager/actions/wellkit.Dupwell.desktop",
	                                            "file-manager/actions/wellkit.Snipwell.desktop",
	                                            "file-manager/actions/wellkit.undo.desktop",
	                                            "kio/",
	                                            "kio/servicemenus/",
	                                            "kio/servicemenus/wellkit.Dropwell.desktop",
	                                            "kio/servicemenus/wellkit.Dupwell.desktop",
	                                            "kio/servicemenus/wellkit.Snipwell.desktop",
	                                            "kio/servicemenus/wellkit.undo.desktop",
	                                            "nemo/",
	                                            "nemo/actions/",
	                                            "nemo/actions/wellkit.Dropwell.nemo_action",
	                                            "nemo/actions/wellkit.Dupwell.nemo_action",
	                                            "nemo/actions/wellkit.Snipwell.nemo_action",
	                                            "nemo/actions/wellkit.undo.nemo_action",
	                                            "file-manager/"};
	std::vector<std::string> sorted = installed;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(tree(share), sorted);

	// The per-user Dropwell entries for those managers go; the Nautilus
	// script, Thunar's action and the other add-on's entries stay.
	RunResult second = integrate();
	ASSERT_TRUE(second.exited(0)) << second.describe();
	for (const char* folder : {"nemo/actions", "kio/servicemenus", "file-manager/actions"}) {
		EXPECT_NE(second.out.find("  installed with wellkit in " + share + "/" + folder + "\n"),
		          std::string::npos)
		    << second.out;
	}
	EXPECT_NE(second.out.find("  removed " + data("nemo/actions/wellkit-Dropwell.nemo_action")),
	          std::string::npos)
	    << second.out;
	std::vector<std::string> expected;
	for (const std::string& entry : before) {
		if (entry.find("wellkit-Dropwell.") == std::string::npos &&
		    entry.find("wellkit-undo.") == std::string::npos)
			expected.push_back(entry);
	}
	expected.push_back("system/share/");
	for (const std::string& entry : installed)
		expected.push_back("system/share/" + entry);
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(user_tree(), expected);
	EXPECT_NE(read_file(uca()).find("<unique-id>wellkit-Dropwell</unique-id>"), std::string::npos);
	EXPECT_EQ(tree(share), sorted);

	// Installed into the user's own data folder, they are found there.
	for (const char* folder : {"nemo/actions", "kio/servicemenus", "file-manager/actions"}) {
		const std::string from = share + "/" + folder;
		for (const std::string& leaf : tree(from))
			ASSERT_EQ(rename((from + "/" + leaf).c_str(), (data(folder) + "/" + leaf).c_str()), 0);
	}
	RunResult home = integrate();
	ASSERT_TRUE(home.exited(0)) << home.describe();
	EXPECT_NE(home.out.find("  installed with wellkit in " + data("nemo/actions") + "\n"),
	          std::string::npos)
	    << home.out;
	EXPECT_EQ(access(data("nemo/actions/wellkit-Dropwell.nemo_action").c_str(), F_OK), -1);

	// --remove takes away what integrate wrote and leaves them.
	RunResult removed = integrate({"--remove"});
	ASSERT_TRUE(removed.exited(0)) << removed.describe();
	for (const char* file :
	     {"nemo/actions/wellkit.Dropwell.nemo_action", "kio/servicemenus/wellkit.Dupwell.desktop",
	      "file-manager/actions/wellkit.Snipwell.desktop"})
		EXPECT_EQ(access(data(file).c_str(), F_OK), 0) << file;
	EXPECT_EQ(access(data("nautilus/scripts/" + paste).c_str(), F_OK), -1);
}

// The installed entries: each is worded as its add-on's, says it was
// installed (so integrate --remove never counts it as its own), and runs
// the host it was written for with the add-on's name and the selection.
TEST_F(IntegrateTest, InstalledEntriesRunTheInstalledHost)
{
	const std::string share = env_.file("staged/usr/share");
	const std::string host = "/usr/bin/wellkit";
	RunResult made = run_process({kInstalledEntries, host, share}, {});
	ASSERT_TRUE(made.exited(0)) << made.describe();
	RunResult executable =
	    run_process({kInstalledEntries, host, env_.file("home-install"), "--executable"}, {});
	ASSERT_TRUE(executable.exited(0)) << executable.describe();
	struct Case {
		const char* addon;
		const char* label;
	};
	const Case cases[] = {
	    {"Snipwell", "Cut Attributes\u2026"},
	    {"Dupwell", "Copy Attributes\u2026"},
	    {"Dropwell", "Paste Attributes"},
	};
	const std::vector<std::string> files = {"/shown/a b", "/shown/it's"};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.addon);
		const std::string addon = c.addon;
		const std::string service = "/kio/servicemenus/wellkit." + addon + ".desktop";
		const std::string action = "/file-manager/actions/wellkit." + addon + ".desktop";
		const std::string nemo = "/nemo/actions/wellkit." + addon + ".nemo_action";
		for (const std::string& file : {service, action, nemo}) {
			const std::string text = read_file(share + file);
			EXPECT_EQ(
			    text.compare(0, 58, "# Installed with wellkit; removing wellkit takes it away.\n"),
			    0)
			    << text;
			const std::string group = file == nemo      ? "Nemo Action"
			                          : file == service ? "Desktop Action run"
			                                            : "Desktop Entry";
			EXPECT_EQ(key_file_value(text, group, "Name"), c.label);
			EXPECT_EQ(key_file_value(text, group, file == nemo ? "Icon-Name" : "Icon"), "wellkit");
		}
		const std::string tip =
		    key_file_value(read_file(share + action), "Desktop Entry", "Tooltip");
		EXPECT_EQ(tip.compare(0, addon.size() + 2, addon + ": "), 0) << tip;
		std::vector<std::string> expected = {host, "--log", "--folder-of-first", "--", addon};
		expected.insert(expected.end(), files.begin(), files.end());
		EXPECT_EQ(
		    desktop_exec(key_file_value(read_file(share + action), "X-Action-Profile run", "Exec"),
		                 files),
		    expected);
		expected.erase(expected.begin() + 2);
		EXPECT_EQ(
		    desktop_exec(key_file_value(read_file(share + service), "Desktop Action run", "Exec"),
		                 files),
		    expected);
		// Plain files where root will own them; KIO needs the executable
		// bit on a service menu anyone else owns.
		struct stat st;
		ASSERT_EQ(stat((share + service).c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0644u);
		ASSERT_EQ(stat((env_.file("home-install") + service).c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0755u);
		ASSERT_EQ(stat((env_.file("home-install") + nemo).c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0644u);
	}

	// A host path no entry can carry, or a wrong command line, is refused.
	struct Refused {
		std::vector<std::string> args;
		int status;
	};
	const Refused refused[] = {
	    {{"/usr/bin/well\nkit", share}, 2},
	    {{"wellkit", share}, 2},
	    {{host}, 2},
	    {{host, share, "--other"}, 2},
	};
	for (const Refused& r : refused) {
		std::vector<std::string> argv = {kInstalledEntries};
		argv.insert(argv.end(), r.args.begin(), r.args.end());
		RunResult run = run_process(argv, {});
		EXPECT_TRUE(run.exited(r.status)) << run.describe();
		EXPECT_NE(run.err, "");
	}
}

TEST_F(IntegrateTest, LeavesWhatItDidNotWriteAndRefusesADamagedUcaFile)
{
	ASSERT_TRUE(make_dirs(data("nautilus/scripts")));
	const std::string mine = data(std::string("nautilus/scripts/") + kProbe);
	ASSERT_TRUE(write_file(mine, "#!/bin/sh\necho mine\n"));
	ASSERT_TRUE(make_dirs(env_.file("config/Thunar")));
	const std::string damaged = "<actions>\n<action><name>x</name></actio>\n</actions>\n";
	ASSERT_TRUE(write_file(uca(), damaged));
	// No menu can show a name with a line end.
	ASSERT_TRUE(install(kTestAddOn, "bad\nname"));

	RunResult r = integrate();
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(r.err, "wellkit: left out the add-on \"bad\\x0aname\": its name has a control "
	                 "character or is not UTF-8\n"
	                 "wellkit: left " +
	                     mine +
	                     " alone: wellkit did not write it\n"
	                     "wellkit: left " +
	                     uca() +
	                     " as it is: it is not a well-formed actions file (line 2: </actio> "
	                     "closes <action>); Thunar's actions are not changed\n");
	EXPECT_EQ(read_file(mine), "#!/bin/sh\necho mine\n");
	EXPECT_EQ(read_file(uca()), damaged);
	EXPECT_EQ(access(data("nautilus/scripts/bad\nname").c_str(), F_OK), -1);
	// The other file managers got their entries all the same.
	EXPECT_EQ(access(data(std::string("nemo/actions/wellkit-") + kProbeId + ".nemo_action").c_str(),
	                 F_OK),
	          0);

	RunResult removed = integrate({"--remove"});
	EXPECT_TRUE(removed.exited(1)) << removed.describe();
	EXPECT_EQ(read_file(mine), "#!/bin/sh\necho mine\n");
	EXPECT_EQ(read_file(uca()), damaged);
	EXPECT_EQ(access(data(std::string("nemo/actions/wellkit-") + kProbeId + ".nemo_action").c_str(),
	                 F_OK),
	          -1);
}

TEST_F(IntegrateTest, TheSubcommandAndAnAddOnCalledIntegrate)
{
	struct Case {
		std::vector<std::string> args;
		int exit_code;
		std::string err; // exact, or a prefix when it ends in "..."
	};
	const Case cases[] = {
	    {{"--", "integrate"},
	     1,
	     "wellkit: no add-on named \"integrate\" in /boot/home/config/add-ons/Tracker (" +
	         env_.tracker_addons() +
	         ")\nwellkit: 'wellkit --list' lists the installed add-ons\nwellkit: to install an "
	         "add-on, ..."},
	    {{"integrate", "extra"},
	     2,
	     "wellkit: integrate takes no argument extra\nTry 'wellkit --help' for more.\n"},
	    {{"integrate", "--remove", "--remove"},
	     2,
	     "wellkit: integrate takes no argument --remove\nTry 'wellkit --help' for more.\n"},
	    {{"--folder", "/", "integrate"},
	     2,
	     "wellkit: integrate takes no options but --remove\nTry 'wellkit --help' for more.\n"},
	    {{"--log", "--list"},
	     2,
	     "wellkit: --log goes with an add-on to run\nTry 'wellkit --help' for more.\n"},
	};
	for (const Case& c : cases) {
		std::vector<std::string> argv = {host_path()};
		argv.insert(argv.end(), c.args.begin(), c.args.end());
		SCOPED_TRACE(c.args.back());
		RunResult r = env_.run(argv);
		EXPECT_TRUE(r.exited(c.exit_code)) << r.describe();
		const size_t dots = c.err.rfind("...");
		if (dots != std::string::npos && dots + 3 == c.err.size())
			EXPECT_EQ(r.err.substr(0, dots), c.err.substr(0, dots));
		else
			EXPECT_EQ(r.err, c.err);
	}
	// Installed, the add-on runs after "--".
	ASSERT_TRUE(install(kTestAddOn, "integrate"));
	RunResult r = env_.run({host_path(), "--folder", env_.root(), "--", "integrate"});
	EXPECT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out.compare(0, 40, "TestAddOn -- process_refs() constructed\n"), 0) << r.out;
}

TEST_F(IntegrateTest, TheLogRotatesAndShowsTheBackend)
{
	const std::string log = env_.file("state/wellkit/Probe.log");
	ASSERT_TRUE(install(kTestAddOn, "Probe"));
	RunResult r = env_.run({host_path(), "--log", "--folder", env_.root(), "--", "Probe"});
	ASSERT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out + r.err, "");
	struct stat st;
	ASSERT_EQ(stat(log.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	for (const char* folder : {"state", "state/wellkit"}) {
		ASSERT_EQ(stat(env_.file(folder).c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
	}

	// Past the size, the log is moved aside when the next run starts.
	ASSERT_TRUE(write_file(log, std::string(1024 * 1024, 'o')));
	RunResult big = env_.run({host_path(), "--log", "--folder", env_.root(), "--", "Probe"});
	ASSERT_TRUE(big.exited(0)) << big.describe();
	EXPECT_EQ(read_file(log + ".1"), std::string(1024 * 1024, 'o'));
	const std::string logged = read_file(log);
	EXPECT_EQ(logged.compare(0, 9, "wellkit: "), 0) << logged;
	EXPECT_NE(logged.find(" on 0 selected, process "), std::string::npos) << logged;
	EXPECT_NE(logged.find(", WELLKIT_UI=headless\nTestAddOn -- process_refs() constructed\n"),
	          std::string::npos)
	    << logged;

	// Without a display nor a chosen backend, the first line says so.
	env_.set("WELLKIT_UI", kUnsetVariable);
	RunResult plain = env_.run({host_path(), "--log", "--folder", env_.root(), "--", "Probe"});
	ASSERT_TRUE(plain.exited(0)) << plain.describe();
	EXPECT_NE(read_file(log).find(", no display: windows stay off screen\nTestAddOn"),
	          std::string::npos)
	    << read_file(log);

	// A display that cannot be opened: the on-screen backend is tried, and
	// what it says reaches the log.
	if (is_built(addon_path("Dupwell")) && WELLKIT_HAVE_FLTK_BACKEND) {
		ASSERT_TRUE(install(addon_path("Dupwell"), "Dupwell"));
		const std::string file = env_.file("subject");
		ASSERT_TRUE(write_file(file, "x"));
		env_.set("WELLKIT_UI", kUnsetVariable);
		env_.set("WELLKIT_INPUT", kUnsetVariable);
		env_.set("DISPLAY", ":32767");
		RunResult shown = env_.run({host_path(), "--log", "--", "Dupwell", file});
		ASSERT_TRUE(shown.exited(0)) << shown.describe();
		const std::string dupwell = read_file(env_.file("state/wellkit/Dupwell.log"));
		EXPECT_NE(dupwell.find(", display :32767\n"), std::string::npos) << dupwell;
		EXPECT_NE(
		    dupwell.find("wellkit: the on-screen backend could not start; running headless\n"),
		    std::string::npos)
		    << dupwell;
		EXPECT_NE(dupwell.find("\nDupwell -- process_refs()\n"), std::string::npos) << dupwell;
	}
}

// The log is a regular file of its own or nothing: whatever else is at its
// path (a FIFO with or without a reader, a link to a file, a dangling link,
// a folder) is neither opened for writing nor written through; the add-on
// runs all the same, its output where it was, and standard error says why.
TEST_F(IntegrateTest, ALogThatIsNotAFileOfItsOwnIsLeftAloneAndTheAddOnStillRuns)
{
	ASSERT_TRUE(install(kTestAddOn, "Probe"));
	const std::string log = env_.file("state/wellkit/Probe.log");
	const std::string victim = env_.file("victim");
	const std::string nowhere = env_.file("nowhere");
	ASSERT_EQ(mkdir(env_.file("state").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(env_.file("state/wellkit").c_str(), 0700), 0);
	const struct Case {
		const char* what;
		std::function<bool()> plant;
		bool reader; // a reader holds the FIFO open while the host runs
		const char* reason;
	} cases[] = {
	    {"a FIFO without a reader", [&] { return mkfifo(log.c_str(), 0600) == 0; }, false,
	     "not a regular file"},
	    {"a FIFO with a reader", [&] { return mkfifo(log.c_str(), 0600) == 0; }, true,
	     "not a regular file"},
	    {"a link to a file",
	     [&] {
		     return write_file(victim, "victim\n") && symlink(victim.c_str(), log.c_str()) == 0;
	     },
	     false, "it is a symbolic link"},
	    {"a dangling link", [&] { return symlink(nowhere.c_str(), log.c_str()) == 0; }, false,
	     "it is a symbolic link"},
	    {"a folder", [&] { return mkdir(log.c_str(), 0700) == 0; }, false, "not a regular file"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(c.plant());
		const int reader = c.reader ? open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
		RunResult r = env_.run({host_path(), "--log", "--folder", env_.root(), "--", "Probe"});
		if (reader >= 0)
			close(reader);
		EXPECT_TRUE(r.exited(0)) << r.describe();
		EXPECT_EQ(r.out.compare(0, 40, "TestAddOn -- process_refs() constructed\n"), 0) << r.out;
		EXPECT_EQ(r.err, "wellkit: no log: " + log + ": " + c.reason + "\n");
		struct stat st;
		ASSERT_EQ(lstat(log.c_str(), &st), 0);
		EXPECT_FALSE(S_ISREG(st.st_mode));
		if (access(victim.c_str(), F_OK) == 0) {
			EXPECT_EQ(read_file(victim), "victim\n");
		}
		EXPECT_NE(access(nowhere.c_str(), F_OK), 0);
		ASSERT_EQ(S_ISDIR(st.st_mode) ? rmdir(log.c_str()) : unlink(log.c_str()), 0);
	}

	// Rotation renames the full log over whatever has the old log's name,
	// a link to a file included: the link goes, its file keeps its bytes.
	ASSERT_TRUE(write_file(victim, "victim\n"));
	ASSERT_EQ(symlink(victim.c_str(), (log + ".1").c_str()), 0);
	ASSERT_TRUE(write_file(log, std::string(1024 * 1024, 'o')));
	RunResult big = env_.run({host_path(), "--log", "--folder", env_.root(), "--", "Probe"});
	ASSERT_TRUE(big.exited(0)) << big.describe();
	EXPECT_EQ(read_file(victim), "victim\n");
	EXPECT_EQ(read_file(log + ".1"), std::string(1024 * 1024, 'o'));
	EXPECT_NE(read_file(log).find("TestAddOn -- process_refs() constructed\n"), std::string::npos);
}

// A state folder whose log's name is longer than a path may be (the
// folder itself is not): the open's failure is named with the system's
// reason, and the add-on runs all the same, its output where it was.
TEST_F(IntegrateTest, ALogTheSystemCannotOpenIsNamedWithTheSystemsReason)
{
	ASSERT_TRUE(install(kTestAddOn, "Probe"));
	std::string state = env_.file("deep");
	while (state.size() < PATH_MAX - 16)
		state += "/" + std::string(std::min<size_t>(200, PATH_MAX - 16 - state.size()), 'd');
	std::map<std::string, std::string> env = env_.env();
	env["XDG_STATE_HOME"] = state;
	RunResult r = run_process(
	    {host_path(), "--log", "--no-undo", "--folder", env_.root(), "--", "Probe"}, env);
	EXPECT_TRUE(r.exited(0)) << r.describe();
	EXPECT_EQ(r.out.compare(0, 40, "TestAddOn -- process_refs() constructed\n"), 0) << r.out;
	EXPECT_EQ(r.err, "wellkit: no log: " + state + "/wellkit/Probe.log: File name too long\n");
}

// A file or folder where the host must make a folder or write a file: each
// failure names the path it met and the system's reason, and stops only
// what needed that path.
TEST_F(IntegrateTest, WhatStandsInTheWayIsNamedWithTheSystemsReason)
{
	ASSERT_TRUE(install(kTestAddOn, "Probe"));
	const std::string state = env_.file("state/wellkit");
	const std::string record = state + "/integrated";
	// One line for each add-on's entry (two are installed) and one for the
	// undo entry's.
	const std::string nemo = "wellkit: cannot write " + data("nemo") + ": Not a directory\n";
	const std::vector<std::string> integrate_argv = {host_path(), "integrate"};
	const std::vector<std::string> log_argv = {host_path(), "--log", "--no-undo", "--folder",
	                                           env_.root(), "--",    "Probe"};
	const struct {
		const char* what;
		std::string planted;
		bool folder; // a folder that holds a file, else a file
		std::vector<std::string> argv;
		int status;
		std::string err;
	} cases[] = {
	    {"a file for the state folder", state, false, integrate_argv, 1,
	     "wellkit: cannot make " + state + ": " + state + ": Not a directory\n"},
	    {"a file for Nemo's folder", data("nemo"), false, integrate_argv, 1, nemo + nemo + nemo},
	    {"a folder for the user's Thunar actions", uca(), true, integrate_argv, 1,
	     "wellkit: cannot read " + uca() + ": Is a directory; Thunar's actions are not changed\n"},
	    {"a folder for the record", record, true, integrate_argv, 1,
	     "wellkit: cannot keep the record of what was written: " + record + ": Is a directory\n"},
	    {"a folder for the record, removed",
	     record,
	     true,
	     {host_path(), "integrate", "--remove"},
	     1,
	     "wellkit: cannot remove " + record + ": Is a directory\n"},
	    {"a file for the log's folder", state, false, log_argv, 0,
	     "wellkit: no log: " + state + ": Not a directory\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		for (const char* top : {"data", "config", "state", "managers"})
			ASSERT_TRUE(remove_tree(env_.file(top)));
		// Thunar is on PATH, so that its actions are written.
		ASSERT_TRUE(make_dirs(env_.file("managers")));
		ASSERT_TRUE(install_program("/bin/true", env_.file("managers/thunar")));
		ASSERT_TRUE(make_dirs(c.planted.substr(0, c.planted.find_last_of('/'))));
		ASSERT_TRUE(c.folder ? make_dirs(c.planted + "/x") : write_file(c.planted, "x\n"));
		std::map<std::string, std::string> env = env_.env();
		env["PATH"] = env_.file("managers");
		RunResult r = run_process(c.argv, env);
		EXPECT_TRUE(r.exited(c.status)) << r.describe();
		EXPECT_EQ(r.err, c.err);
		// What was in the way is as it was.
		EXPECT_TRUE(c.folder ? access((c.planted + "/x").c_str(), F_OK) == 0
		                     : read_file(c.planted) == "x\n");
	}
}

} // namespace
} // namespace wellkit::test
