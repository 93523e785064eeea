// The stand-in's test seam: named points where a call can be made to fail on
// request, so tests reach failure paths a healthy system never takes.
//
// WELLKIT_FAULTS lists the failing calls, comma-separated:
//   point@N     the N-th call (1-based) of that point in this process fails
//   point@N-M   calls N to M fail
//   point@*     every call fails
// Calls are counted per point and per process. The variable is read once, at
// the first call; unknown or malformed entries are reported once on standard
// error and ignored.
//
// Points and what fails when they fire:
//   clipboard.lock      BClipboard::Lock returns false
//   clipboard.clear     BClipboard::Clear returns B_ERROR, nothing cleared
//   clipboard.data      BClipboard::Data returns NULL
//   clipboard.commit    BClipboard::Commit returns B_DEVICE_FULL, nothing published
//   storage.write_attr  BNode::WriteAttr returns B_DEVICE_FULL, nothing written
//   storage.remove_attr BNode::RemoveAttr returns B_NOT_ALLOWED, nothing removed
//   storage.attr_info   BNode::GetAttrInfo returns B_FILE_ERROR, info untouched
//   storage.string_type BNode::GetAttrInfo reports B_STRING_TYPE whatever the
//                       bytes, so a reader meets text that no file can give it
//                       (a NUL inside)
//   storage.exchange    a move across file systems finds no atomic exchange
//                       of two entries, as on a file system without one
//   storage.journal_map the undo journal's file cannot be mapped into memory,
//                       as on a file system without shared mappings: each
//                       record is written with pwrite instead
//   message.add_string  BMessage::AddString returns B_NO_MEMORY, nothing added
//
// Thread-safe: any thread may call fault_should_fail at any time.
#ifndef WELLKIT_FAULT_INJECTION_H
#define WELLKIT_FAULT_INJECTION_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace wellkit {

namespace fault_injection {

// What the process's plan holds: kUnknown until it is made at the first
// call, then whether any point can fail.
enum PlanState : unsigned char { kUnknown, kNoPoints, kPoints };
extern std::atomic<PlanState> plan_state;

// fault_should_fail's way when the plan may name a point.
[[nodiscard]] bool should_fail_by_plan(const char* point);

} // namespace fault_injection

// Counts one call of point and tells whether it must fail, by the plan
// WELLKIT_FAULTS gave at the first call. Inline: without a plan (every run
// but a test's) the check is one load, at every call the platform makes
// that a test may fail.
[[nodiscard]] inline bool fault_should_fail(const char* point)
{
	return fault_injection::plan_state.load(std::memory_order_relaxed) !=
	           fault_injection::kNoPoints &&
	       fault_injection::should_fail_by_plan(point);
}

// A parsed WELLKIT_FAULTS value with its call counters. Any thread may call
// should_fail; the plan itself never changes after parsing.
class FaultPlan {
public:
	// Parses spec (NULL or empty: nothing fails). Each entry that is
	// malformed or names an unknown point is ignored and described, one
	// line each, in problems.
	explicit FaultPlan(const char* spec, std::vector<std::string>* problems = nullptr);
	~FaultPlan();
	FaultPlan(const FaultPlan&) = delete;
	FaultPlan& operator=(const FaultPlan&) = delete;

	[[nodiscard]] bool should_fail(const char* point);
	// Whether any call can fail: false for an empty or unset
	// WELLKIT_FAULTS, where should_fail only ever answers false.
	bool has_points() const { return !points_.empty(); }

	// The points the stand-in consults.
	static bool is_known_point(const std::string& point);

private:
	struct Point;
	std::vector<std::unique_ptr<Point>> points_;
};

} // namespace wellkit

#endif
