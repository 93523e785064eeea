// The fault seam: WELLKIT_FAULTS parsed once into a plan of call ranges per
// point, with an atomic call counter each.
#include <FaultInjection.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wellkit {

namespace {

const char* const kKnownPoints[] = {
    "clipboard.lock",     "clipboard.clear",     "clipboard.data",      "clipboard.commit",
    "storage.write_attr", "storage.remove_attr", "storage.attr_info",   "storage.exchange",
    "message.add_string", "storage.string_type", "storage.journal_map",
};

constexpr uint64_t kEveryCall = UINT64_MAX;

struct Range {
	uint64_t first;
	uint64_t last;
};

std::string trimmed(const std::string& text)
{
	size_t begin = text.find_first_not_of(" \t");
	if (begin == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t");
	return text.substr(begin, end - begin + 1);
}

// A positive decimal call number, the whole text.
bool parse_count(const std::string& text, uint64_t* value)
{
	if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	errno = 0;
	unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
	if (errno == ERANGE || parsed == 0 || parsed == kEveryCall)
		return false;
	*value = parsed;
	return true;
}

bool parse_range(const std::string& text, Range* range)
{
	if (text == "*") {
		*range = {1, kEveryCall};
		return true;
	}
	size_t dash = text.find('-');
	if (dash == std::string::npos) {
		if (!parse_count(text, &range->first))
			return false;
		range->last = range->first;
		return true;
	}
	return parse_count(text.substr(0, dash), &range->first) &&
	       parse_count(text.substr(dash + 1), &range->last) && range->first <= range->last;
}

} // namespace

struct FaultPlan::Point {
	std::string name;
	std::vector<Range> ranges;
	std::atomic<uint64_t> calls{0};
};

FaultPlan::FaultPlan(const char* spec, std::vector<std::string>* problems)
{
	if (spec == nullptr)
		return;
	std::string text(spec);
	size_t start = 0;
	while (start <= text.size()) {
		size_t comma = text.find(',', start);
		if (comma == std::string::npos)
			comma = text.size();
		std::string entry = trimmed(text.substr(start, comma - start));
		start = comma + 1;
		if (entry.empty())
			continue;

		size_t at = entry.find('@');
		Range range;
		if (at == std::string::npos || !parse_range(entry.substr(at + 1), &range)) {
			if (problems != nullptr)
				problems->push_back("malformed entry \"" + entry + "\"");
			continue;
		}
		std::string name = entry.substr(0, at);
		if (!is_known_point(name)) {
			if (problems != nullptr)
				problems->push_back("unknown point \"" + name + "\"");
			continue;
		}
		Point* point = nullptr;
		for (auto& existing : points_) {
			if (existing->name == name)
				point = existing.get();
		}
		if (point == nullptr) {
			points_.push_back(std::make_unique<Point>());
			point = points_.back().get();
			point->name = name;
		}
		point->ranges.push_back(range);
	}
}

FaultPlan::~FaultPlan() = default;

bool FaultPlan::should_fail(const char* point)
{
	if (point == nullptr)
		return false;
	for (auto& candidate : points_) {
		if (candidate->name != point)
			continue;
		uint64_t call = candidate->calls.fetch_add(1, std::memory_order_relaxed) + 1;
		for (const Range& range : candidate->ranges) {
			if (call >= range.first && call <= range.last)
				return true;
		}
		return false;
	}
	return false;
}

bool FaultPlan::is_known_point(const std::string& point)
{
	for (const char* known : kKnownPoints) {
		if (point == known)
			return true;
	}
	return false;
}

namespace {

// Called once; kept out of should_fail_by_plan, so that its later calls
// are a load and a test without the frame this one needs.
__attribute__((noinline, cold)) FaultPlan* make_process_plan()
{
	std::vector<std::string> problems;
	FaultPlan* plan = new FaultPlan(std::getenv("WELLKIT_FAULTS"), &problems);
	for (const std::string& problem : problems)
		std::fprintf(stderr, "wellkit: WELLKIT_FAULTS: %s ignored\n", problem.c_str());
	return plan;
}

} // namespace

namespace fault_injection {

std::atomic<PlanState> plan_state{kUnknown};

bool should_fail_by_plan(const char* point)
{
	// Made at the first call (static initialisation is thread-safe) and
	// never destroyed, so threads still running at exit can use it.
	static FaultPlan* const plan = [] {
		FaultPlan* made = make_process_plan();
		plan_state.store(made->has_points() ? kPoints : kNoPoints, std::memory_order_relaxed);
		return made;
	}();
	return plan->has_points() && plan->should_fail(point);
}

} // namespace fault_injection

} // namespace wellkit
