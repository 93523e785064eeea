// The per-format texts of the file managers' menu entries.
#include "MenuEntryText.h"

#include <TextEscaping.h>

#include <cstdio>

namespace wellkit {

const char kMenuEntryMarker[] =
    "Made by wellkit integrate; wellkit integrate --remove takes it away.";
const char kInstalledEntryMarker[] = "Installed with wellkit; removing wellkit takes it away.";

const MenuWording kMenuWordings[3] = {
    {"Snipwell", "Cut Attributes\u2026",
     "Snipwell: choose string attributes of the first selected file to move to the clipboard"},
    {"Dupwell", "Copy Attributes\u2026",
     "Dupwell: choose string attributes of the first selected file to copy to the clipboard"},
    {"Dropwell", "Paste Attributes",
     "Dropwell: write the attributes on the clipboard onto every selected file"},
};

const char kUndoEntryName[] = "undo";
const MenuWording kUndoWording = {
    kUndoEntryName, "Undo Last Attribute Change",
    "Take back the last Paste or Cut of attributes: each attribute it changed gets its earlier "
    "value back"};

namespace {

// The arguments before the selection, each quoted by `quote`; `folder`
// is the option that names the shown folder, if any. The undo entry's
// whole command.
template <typename Quote>
std::string command_head(const MenuEntry& entry, const std::string& folder, Quote quote)
{
	std::string head = quote(entry.host) + " --log";
	if (entry.undo)
		return head + " undo";
	if (!folder.empty())
		head += " " + folder;
	return head + " -- " + quote(entry.name);
}

// The whole command: the head and, but for the undo entry, the manager's
// code for the selected files.
template <typename Quote>
std::string command_line(const MenuEntry& entry, const std::string& folder, Quote quote,
                         const char* files)
{
	const std::string head = command_head(entry, folder, quote);
	return entry.undo ? head : head + " " + files;
}

// The shown folder taken by wellkit from the first selected file, for the
// managers whose code for a folder is a one-file code: Caja and
// PCManFM-Qt run a line that holds one once for every selected file.
const char kFolderOfFirst[] = "--folder-of-first";

// A shell word for a format that also expands %-codes in the line.
std::string shell_quoted_percent(const std::string& text)
{
	return percent_doubled(shell_quoted(text));
}

// The comment line that says who made the file.
std::string marker_line(const MenuEntry& entry)
{
	return std::string("# ") + (entry.installed ? kInstalledEntryMarker : kMenuEntryMarker) + "\n";
}

// One line of a key file: `key`, '=' and `value` as a key file value.
std::string key_line(const char* key, const std::string& value)
{
	return std::string(key) + "=" + key_file_value(value) + "\n";
}

// The icon's key line; none for an entry without an icon.
std::string icon_line(const char* key, const std::string& icon)
{
	return icon.empty() ? std::string() : key_line(key, icon);
}

} // namespace

MenuEntry menu_entry_for(const std::string& name, const std::string& host, const std::string& icon)
{
	for (const MenuWording& wording : kMenuWordings) {
		if (name == wording.addon)
			return {name, wording.label, wording.tooltip, host, icon};
	}
	return {name, name, name + ": runs this Tracker add-on on the selected files", host, icon};
}

MenuEntry undo_menu_entry(const std::string& host, const std::string& icon)
{
	MenuEntry entry{kUndoEntryName, kUndoWording.label, kUndoWording.tooltip, host, icon};
	entry.undo = true;
	return entry;
}

std::string menu_entry_id(const std::string& name)
{
	std::string id;
	for (unsigned char c : name) {
		const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
		                  (c >= '0' && c <= '9') || c == '.' || c == '-';
		if (keep) {
			id += char(c);
			continue;
		}
		char hex[4];
		std::snprintf(hex, sizeof(hex), "_%02X", c);
		id += hex;
	}
	return id;
}

std::string nautilus_script(const MenuEntry& entry)
{
	const std::string run = "exec " + command_head(entry, "", shell_quoted);
	if (entry.undo)
		return "#!/bin/sh\n" + marker_line(entry) + "# " + entry.tooltip + "\n" + run + "\n";
	return "#!/bin/sh\n" + marker_line(entry) + "# " + entry.tooltip +
	       "\n"
	       "# Nautilus runs this in the folder it shows, with the selected files\n"
	       "# as its arguments, and lists their paths, one a line, in\n"
	       "# NAUTILUS_SCRIPT_SELECTED_FILE_PATHS. It drops every '%' and the\n"
	       "# character after it from the arguments, so when a path holds a '%'\n"
	       "# the files are taken from that list, where a name with a line end\n"
	       "# takes a line more for each. A list that does not match the\n"
	       "# arguments is not used. wellkit takes every argument after the\n"
	       "# add-on's name as a file.\n"
	       "paths=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS-}\n"
	       "case $paths in\n"
	       "*%*) ;;\n"
	       "*) " +
	       run +
	       " \"$@\" ;;\n"
	       "esac\n"
	       "nl='\n"
	       "'\n"
	       "need=0 split=\n"
	       "for file do\n"
	       "\tneed=$((need + 1))\n"
	       "\twhile :; do\n"
	       "\t\tcase $file in\n"
	       "\t\t*\"$nl\"*) file=${file#*\"$nl\"} need=$((need + 1)) split=1 ;;\n"
	       "\t\t*) break ;;\n"
	       "\t\tesac\n"
	       "\tdone\n"
	       "done\n"
	       "lines=$(printf '%s\\n' \"${paths%\"$nl\"}\" | wc -l)\n"
	       "if [ \"$need\" -ne \"$lines\" ]; then\n"
	       "\t" +
	       run +
	       " \"$@\"\n"
	       "fi\n"
	       "if [ -z \"$split\" ]; then\n"
	       "\tIFS=$nl\n"
	       "\tset -f\n"
	       "\t" +
	       run +
	       " $paths\n"
	       "fi\n"
	       "# A name with a line end: each argument takes its lines of the list.\n"
	       "count=$#\n"
	       "while [ \"$count\" -gt 0 ]; do\n"
	       "\tfile=$1 rest=$1\n"
	       "\tshift\n"
	       "\tcount=$((count - 1))\n"
	       "\tline=${paths%%\"$nl\"*} paths=${paths#*\"$nl\"}\n"
	       "\twhile :; do\n"
	       "\t\tcase $rest in\n"
	       "\t\t*\"$nl\"*) rest=${rest#*\"$nl\"} line=$line$nl${paths%%\"$nl\"*} "
	       "paths=${paths#*\"$nl\"} ;;\n"
	       "\t\t*) break ;;\n"
	       "\t\tesac\n"
	       "\tdone\n"
	       "\tif [ -e \"$line\" ] || [ -L \"$line\" ]; then\n"
	       "\t\tfile=$line\n"
	       "\tfi\n"
	       "\tset -- \"$@\" \"$file\"\n"
	       "done\n" +
	       run + " \"$@\"\n";
}

std::string nemo_action(const MenuEntry& entry)
{
	// Nemo puts each path of %P and %F in single quotes, writing ' as
	// '\'', and splits the line as a shell would, without expanding. It
	// expands %-codes in the label and the comment too.
	const std::string exec = command_line(entry, "--folder %P", shell_quoted_percent, "%F");
	return marker_line(entry) + "[Nemo Action]\n" + "Active=true\n" +
	       key_line("Name", percent_doubled(entry.label)) +
	       key_line("Comment", percent_doubled(entry.tooltip)) + key_line("Exec", exec) +
	       icon_line("Icon-Name", entry.icon) + "Selection=any\n" + "Extensions=any;\n" +
	       "Quote=single\n";
}

std::string dolphin_service_menu(const MenuEntry& entry)
{
	const std::string exec = command_line(entry, "", exec_quoted, "%F");
	return marker_line(entry) + "[Desktop Entry]\n" + "Type=Service\n" +
	       key_line("Name", entry.label) + key_line("Comment", entry.tooltip) +
	       "MimeType=all/all;\n" + "Actions=run;\n" + "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n" +
	       "\n" + "[Desktop Action run]\n" + key_line("Name", entry.label) +
	       icon_line("Icon", entry.icon) + key_line("Exec", exec);
}

std::string file_manager_action(const MenuEntry& entry)
{
	const std::string exec = command_line(entry, kFolderOfFirst, exec_quoted, "%F");
	return marker_line(entry) + "[Desktop Entry]\n" + "Type=Action\n" +
	       key_line("Name", entry.label) + key_line("Tooltip", entry.tooltip) +
	       icon_line("Icon", entry.icon) + "Profiles=run;\n" + "\n" + "[X-Action-Profile run]\n" +
	       key_line("Name", entry.label) + "MimeTypes=all/all;\n" + key_line("Exec", exec);
}

std::string thunar_action(const MenuEntry& entry, const std::string& unique_id)
{
	// Thunar puts each path of %F in single quotes and runs the command
	// with /bin/sh -c; "%%" stands for '%'.
	const std::string command = command_line(entry, kFolderOfFirst, shell_quoted_percent, "%F");
	return "<action>\n"
	       "\t\t<icon>" +
	       xml_text(entry.icon) +
	       "</icon>\n"
	       "\t\t<name>" +
	       xml_text(entry.label) +
	       "</name>\n"
	       "\t\t<unique-id>" +
	       xml_text(unique_id) +
	       "</unique-id>\n"
	       "\t\t<command>" +
	       xml_text(command) +
	       "</command>\n"
	       "\t\t<description>" +
	       xml_text(entry.tooltip) +
	       "</description>\n"
	       "\t\t<patterns>*</patterns>\n"
	       "\t\t<directories/>\n"
	       "\t\t<audio-files/>\n"
	       "\t\t<image-files/>\n"
	       "\t\t<other-files/>\n"
	       "\t\t<text-files/>\n"
	       "\t\t<video-files/>\n"
	       "\t</action>";
}

} // namespace wellkit
