// The subject of the Cut and Copy scenarios and their trace pieces.
#include "SelectionTrace.h"

#include "TempDir.h"

namespace wellkit::test {

const Xattrs kThree = {{"Author", std::string("Ann", 4)},
                       {"Comment", std::string("hello", 6)},
                       {"Title", std::string("Notes", 6)}};

std::string make_subject(const IsolatedEnv& env, const Xattrs& attributes)
{
	const std::string path = env.file("files/notes.txt");
	if (!make_dirs(env.file("files")) || !write_file(path, "some text\n"))
		return "";
	for (const auto& [name, bytes] : attributes) {
		if (!set_xattr(path, name, bytes))
			return "";
	}
	return path;
}

std::string selection_head(const std::string& addon)
{
	return "\n" + addon +
	       " -- process_refs()\n"
	       "msg->FindRef()B_OK \n"
	       "file_entry.SetTo()B_OK \n"
	       "file_node.SetTo()B_OK \n";
}

std::string read_line(const std::string& name, const std::string& value, int size)
{
	return "Attr name:  " + name + "\nAttr value: " + value +
	       "\nAttr size:  " + std::to_string(size) + "\nRead bytes: " + std::to_string(size) +
	       "\n\n";
}

std::string pair_lines(const std::string& name, const std::string& value)
{
	return "attribute: " + name + "\nvalue: " + value + "\n\n";
}

std::string three_read()
{
	return read_line("Author", "Ann", 4) + read_line("Comment", "hello", 6) +
	       read_line("Title", "Notes", 6) +
	       "Name list items: 3\nValue list items: 3\nWindow constructor()\n" +
	       pair_lines("Author", "Ann") + pair_lines("Comment", "hello") +
	       pair_lines("Title", "Notes");
}

} // namespace wellkit::test
