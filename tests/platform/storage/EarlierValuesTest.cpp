// The record of a node's attributes read ahead: what it says of each name,
// whatever order the names are looked up in.
#include "EarlierValues.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

using wellkit::EarlierValues;
using Found = EarlierValues::Found;

// A lookup and what it must give (the value only with kValue).
struct Lookup {
	const char* name;
	Found found;
	std::string value;
};

// Each search starts after the name found last: lookups in the listed
// order, against it, again, of names listed nowhere and of names that
// begin or end another all give what the listing says.
TEST(EarlierValuesTest, EachNameIsFoundInAnyOrder)
{
	const struct {
		const char* what;
		std::vector<Lookup> lookups;
	} cases[] = {
	    {"in the listed order",
	     {{"a", Found::kValue, "one"},
	      {"b", Found::kUnread, ""},
	      {"c", Found::kValue, ""},
	      {"d", Found::kValue, "four\0"s}}},
	    {"against it",
	     {{"d", Found::kValue, "four\0"s},
	      {"c", Found::kValue, ""},
	      {"b", Found::kUnread, ""},
	      {"a", Found::kValue, "one"}}},
	    {"the same twice, then round",
	     {{"c", Found::kValue, ""},
	      {"c", Found::kValue, ""},
	      {"a", Found::kValue, "one"},
	      {"d", Found::kValue, "four\0"s}}},
	    {"names listed nowhere in between",
	     {{"b", Found::kUnread, ""},
	      {"x", Found::kAbsent, ""},
	      {"a", Found::kValue, "one"},
	      {"", Found::kAbsent, ""},
	      {"d", Found::kValue, "four\0"s},
	      {"x", Found::kAbsent, ""}}},
	    {"a name that begins or ends another",
	     {{"d", Found::kValue, "four\0"s},
	      {"dd", Found::kAbsent, ""},
	      {"aa", Found::kAbsent, ""},
	      {"a", Found::kValue, "one"}}},
	};
	for (const auto& c : cases) {
		EarlierValues record;
		record.start(7);
		record.add_value("a", "one");
		record.add_unread("b");
		record.add_value("c", "");
		record.add_value("d", "four\0"s);
		for (const Lookup& lookup : c.lookups) {
			std::string_view value;
			EXPECT_EQ(record.find(lookup.name, &value), lookup.found)
			    << c.what << ": " << lookup.name;
			if (lookup.found == Found::kValue) {
				EXPECT_EQ(value, lookup.value) << c.what << ": " << lookup.name;
			}
		}
	}
}

// A record emptied, started again or swapped with another searches its own
// names from its first, wherever the last search of the other ended.
TEST(EarlierValuesTest, ARecordRefilledOrSwappedSearchesItsOwnNames)
{
	EarlierValues record;
	record.start(1);
	record.add_value("long name of the first record", "its value");
	record.add_value("b", "b1");
	std::string_view value;
	ASSERT_EQ(record.find("b", &value), Found::kValue);

	EarlierValues other;
	other.start(2);
	other.add_value("b", "b2");
	other.add_value("c", "c2");
	ASSERT_EQ(other.find("b", &value), Found::kValue);
	record.swap(other);
	EXPECT_EQ(record.find("c", &value), Found::kValue);
	EXPECT_EQ(value, "c2");
	EXPECT_EQ(other.find("long name of the first record", &value), Found::kValue);
	EXPECT_EQ(value, "its value");

	record.start(3);
	record.add_value("c", "c3");
	EXPECT_EQ(record.find("c", &value), Found::kValue);
	EXPECT_EQ(value, "c3");
	EXPECT_EQ(record.find("b", &value), Found::kAbsent);
	record.clear();
	EXPECT_EQ(record.find("c", &value), Found::kAbsent);
}

} // namespace
