// The clipboard tool as the tests run it, and the record as it shows it.
#include "ClipboardFixture.h"

#include "BuiltPaths.h"

namespace wellkit::test {

RunResult run_clipboard_tool(const IsolatedEnv& env, const std::vector<std::string>& args)
{
	std::vector<std::string> argv = {clipboard_tool_path()};
	argv.insert(argv.end(), args.begin(), args.end());
	return env.run(argv);
}

std::string shown_record(const std::vector<std::string>& names,
                         const std::vector<std::string>& values)
{
	std::string shown;
	auto field = [&shown](const char* field_name, const std::vector<std::string>& items) {
		if (items.empty())
			return;
		shown += std::string(field_name) + " 'CSTR' " + std::to_string(items.size()) + "\n";
		for (size_t i = 0; i < items.size(); i++)
			shown += "  [" + std::to_string(i) + "] \"" + items[i] + "\"\n";
	};
	field("Korvendal-Wellkit-name", names);
	field("Korvendal-Wellkit-value", values);
	return shown;
}

} // namespace wellkit::test
