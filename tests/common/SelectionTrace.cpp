// The subject of the Cut and Copy scenarios and the builder of their traces.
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

SelectionTrace::SelectionTrace(const std::string& addon) : SelectionTrace(addon, "B_OK", "B_OK") {}

SelectionTrace::SelectionTrace(const std::string& addon, const std::string& find_ref,
                               const std::string& node_set_to)
    : copy_(addon == "Dupwell"),
      out_("\n" + addon + " -- process_refs()\nmsg->FindRef()" + find_ref +
           " \nfile_entry.SetTo()B_OK \nfile_node.SetTo()" + node_set_to + " \n")
{
}

SelectionTrace& SelectionTrace::three()
{
	return lists({{"Author", "Ann"}, {"Comment", "hello"}, {"Title", "Notes"}});
}

SelectionTrace&
SelectionTrace::lists(const std::vector<std::pair<std::string, std::string>>& attributes)
{
	for (const auto& [name, value] : attributes)
		read(name, value, static_cast<int>(value.size()) + 1);
	listed(static_cast<int>(attributes.size()));
	for (const auto& [name, value] : attributes)
		pair(name, value);
	return *this;
}

SelectionTrace& SelectionTrace::read(const std::string& name, const std::string& value, int size)
{
	const std::string bytes = std::to_string(size);
	return line("Attr name:  " + name + "\nAttr value: " + value + "\nAttr size:  " + bytes +
	            "\nRead bytes: " + bytes + "\n\n");
}

SelectionTrace& SelectionTrace::listed(int count)
{
	const std::string n = std::to_string(count);
	return line("Name list items: " + n + "\nValue list items: " + n + "\nWindow constructor()\n");
}

SelectionTrace& SelectionTrace::pair(const std::string& name, const std::string& value)
{
	return line("attribute: " + name + "\nvalue: " + value + "\n\n");
}

SelectionTrace& SelectionTrace::received(const std::string& code)
{
	return line("window::MessageReceived()\n<dump" + (code.empty() ? "" : " " + code) + ">\n");
}

SelectionTrace& SelectionTrace::transfer()
{
	return line(copy_ ? "copy()\n" : "cut()\n");
}

SelectionTrace& SelectionTrace::moved(const std::string& name, const std::string& value)
{
	pair(name, value);
	if (copy_)
		line("added strings '" + name + "' and '" + value + "' to clipboard.\n");
	return *this;
}

SelectionTrace& SelectionTrace::unticked()
{
	return line(copy_ ? "bool of checkbox was false.\n" : "value of checkbox was false.\n");
}

SelectionTrace& SelectionTrace::line(const std::string& text)
{
	out_ += text;
	return *this;
}

std::string SelectionTrace::closed() const
{
	return out_ + "window destructor\n\n";
}

std::string fresh_notes_copied()
{
	return SelectionTrace("Dupwell")
	    .three()
	    .received("0")
	    .received("2")
	    .received("'copy'")
	    .transfer()
	    .moved("Author", "Ann")
	    .unticked()
	    .moved("Title", "Fresh notes")
	    .closed();
}

std::string edited_after_invert_copied()
{
	return SelectionTrace("Dupwell")
	    .three()
	    .received("0")
	    .received("'sall'")
	    .received("'copy'")
	    .transfer()
	    .unticked()
	    .moved("Comment", "edited")
	    .moved("Title", "Notes")
	    .closed();
}

} // namespace wellkit::test
