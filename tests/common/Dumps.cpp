// Message dumps folded to one line each.
#include "Dumps.h"

namespace wellkit::test {

namespace {

const std::string kDumpHead = "BMessage: what = ";

// The line that stands for a dump whose head line is `line`.
std::string folded(const std::string& line, DumpCode code)
{
	if (code == DumpCode::kHidden)
		return "<dump>";
	const size_t hex = line.find("0x", kDumpHead.size());
	const unsigned long what =
	    hex == std::string::npos ? 0 : std::stoul(line.substr(hex), nullptr, 16);
	std::string shown = "'";
	bool printable = true;
	for (int shift = 24; shift >= 0; shift -= 8) {
		const char c = static_cast<char>((what >> shift) & 0xff);
		printable = printable && c >= 0x20 && c < 0x7f;
		shown += c;
	}
	return "<dump " + (printable ? shown + "'" : std::to_string(what)) + ">";
}

} // namespace

std::string fold_dumps(const std::string& trace, DumpCode code)
{
	std::string result;
	bool in_dump = false;
	size_t start = 0;
	while (start < trace.size()) {
		size_t end = trace.find('\n', start);
		const bool has_end = end != std::string::npos;
		if (!has_end)
			end = trace.size();
		const std::string line = trace.substr(start, end - start);
		start = end + 1;
		if (in_dump && has_end && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
			continue;
		in_dump = has_end && line.compare(0, kDumpHead.size(), kDumpHead) == 0;
		result += in_dump ? folded(line, code) : line;
		if (has_end)
			result += '\n';
	}
	return result;
}

} // namespace wellkit::test
