// What was read of a node's attributes ahead of its first change, on
// another thread (OpenAhead.h), for the undo journal to take in place of
// reading them itself: the listing of the node's names and, up to a bound,
// their values, read through the very descriptor the changes are made
// through, at a known moment of the journal (journal_moment in
// JournalledChange.h). Internal to the stand-in; one thread at a time uses
// one record.
#ifndef WELLKIT_EARLIER_VALUES_H
#define WELLKIT_EARLIER_VALUES_H

#include <SupportDefs.h>

#include <string>
#include <string_view>

namespace wellkit {

class EarlierValues {
public:
	// The most bytes of values one record holds; a value past them is left
	// unread, for the journal to read itself.
	static constexpr size_t kValueBytes = 2048;

	// What a record says of one name.
	enum class Found {
		kAbsent, // the listing did not hold it: the node had no such value
		kValue,  // its value, as read
		kUnread, // listed, but its value was not read
	};

	// Empties the record (nothing listed); its storage is kept for the next.
	void clear();
	// Starts a record of a listing read at the journal's `moment`.
	void start(uint64 moment);
	// Adds a listed name with its value, or with none read.
	void add_value(std::string_view name, std::string_view value);
	void add_unread(std::string_view name);

	bool listed() const { return listed_; }
	uint64 moment() const { return moment_; }
	// The bytes of values held, against kValueBytes.
	size_t value_bytes() const { return value_bytes_; }

	// What the listing said of name; with kValue, *value views its bytes,
	// valid until the record is changed. The search starts after the name
	// found last and goes round, so that names looked up in the order they
	// were listed are each found at the first place looked at.
	// A listing of no names (a fresh file) is answered inline.
	Found find(std::string_view name, std::string_view* value) const
	{
		return bytes_.empty() ? Found::kAbsent : find_listed(name, value);
	}

	void swap(EarlierValues& other);

private:
	void add(std::string_view name, bool read, std::string_view value);
	Found find_listed(std::string_view name, std::string_view* value) const;

	bool listed_ = false;
	uint64 moment_ = 0;
	size_t value_bytes_ = 0;
	// Each name in turn: a byte that says whether its value was read, the
	// name's length (u16) and bytes, then, when read, the value's length
	// (u32) and bytes.
	std::string bytes_;
	// Where the name after the one found last begins in bytes_; 0 for a
	// record not looked in yet.
	mutable size_t next_ = 0;
};

} // namespace wellkit

#endif
