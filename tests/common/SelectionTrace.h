// The Cut and Copy add-ons through the host: the subject file most of their
// scenarios start from, and the pieces of standard output they write for it.
#ifndef WELLKIT_TEST_SELECTION_TRACE_H
#define WELLKIT_TEST_SELECTION_TRACE_H

#include <string>

#include "IsolatedEnv.h"
#include "Xattr.h"

namespace wellkit::test {

// The three string attributes most scenarios start from, in listing order:
// Author "Ann", Comment "hello" and Title "Notes", each with its NUL.
extern const Xattrs kThree;

// Makes env's folder files/ and in it the subject notes.txt, holding
// "some text\n" and these attributes. Its path, or an empty string on
// failure.
std::string make_subject(const IsolatedEnv& env, const Xattrs& attributes);

// The reports every run starts with, for a subject that opens.
std::string selection_head(const std::string& addon);

// The reader's lines for one string attribute that is listed.
std::string read_line(const std::string& name, const std::string& value, int size);

// The lines of one pair the window lists or transfers.
std::string pair_lines(const std::string& name, const std::string& value);

// The reader's and the window constructor's lines for kThree.
std::string three_read();

} // namespace wellkit::test

#endif
