// The record of a node's attributes read ahead: names and values back to
// back in one buffer, kept from file to file, so that a record costs no
// allocation once its buffer has held the largest.
#include "EarlierValues.h"

#include <cstring>
#include <utility>

namespace wellkit {

void EarlierValues::clear()
{
	listed_ = false;
	moment_ = 0;
	value_bytes_ = 0;
	bytes_.clear();
	next_ = 0;
}

void EarlierValues::start(uint64 moment)
{
	clear();
	listed_ = true;
	moment_ = moment;
}

void EarlierValues::add_value(std::string_view name, std::string_view value)
{
	add(name, true, value);
	value_bytes_ += value.size();
}

void EarlierValues::add_unread(std::string_view name)
{
	add(name, false, std::string_view());
}

void EarlierValues::add(std::string_view name, bool read, std::string_view value)
{
	// Host names are at most 255 bytes and values 64 KiB.
	const uint16 name_length = static_cast<uint16>(name.size());
	const uint32 value_length = static_cast<uint32>(value.size());
	const size_t at = bytes_.size();
	bytes_.resize(at + 1 + sizeof name_length + name.size() +
	              (read ? sizeof value_length + value.size() : 0));
	char* to = &bytes_[at];
	*to++ = read ? '\1' : '\0';
	std::memcpy(to, &name_length, sizeof name_length);
	to += sizeof name_length;
	if (!name.empty())
		std::memcpy(to, name.data(), name.size());
	to += name.size();
	if (!read)
		return;
	std::memcpy(to, &value_length, sizeof value_length);
	to += sizeof value_length;
	if (!value.empty())
		std::memcpy(to, value.data(), value.size());
}

EarlierValues::Found EarlierValues::find_listed(std::string_view name,
                                                std::string_view* value) const
{
	const char* const begin = bytes_.data();
	const char* const end = begin + bytes_.size();
	const char* const start = begin + next_;
	// From start to the end, then from the first name up to start.
	const char* at = start;
	const char* stop = end;
	for (;;) {
		if (at == stop) {
			if (stop == start)
				return Found::kAbsent;
			at = begin;
			stop = start;
			continue;
		}
		const bool read = *at++ != '\0';
		uint16 name_length = 0;
		std::memcpy(&name_length, at, sizeof name_length);
		at += sizeof name_length;
		const bool match =
		    name_length == name.size() && std::memcmp(at, name.data(), name.size()) == 0;
		at += name_length;
		uint32 value_length = 0;
		if (read) {
			std::memcpy(&value_length, at, sizeof value_length);
			at += sizeof value_length;
		}
		if (match) {
			next_ = size_t(at + value_length - begin);
			if (next_ == bytes_.size())
				next_ = 0;
			if (!read)
				return Found::kUnread;
			*value = std::string_view(at, value_length);
			return Found::kValue;
		}
		at += value_length;
	}
}

void EarlierValues::swap(EarlierValues& other)
{
	std::swap(listed_, other.listed_);
	std::swap(moment_, other.moment_);
	std::swap(value_bytes_, other.value_bytes_);
	bytes_.swap(other.bytes_);
	std::swap(next_, other.next_);
}

} // namespace wellkit
