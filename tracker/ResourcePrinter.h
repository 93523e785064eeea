// `wellkit --resources FILE [--png DIR]`: a readable listing of the
// resources an executable carries.
#ifndef WELLKIT_RESOURCE_PRINTER_H
#define WELLKIT_RESOURCE_PRINTER_H

namespace wellkit {

// Prints every resource of the file at `path` on standard output: its type,
// id, name and size, then its content (strings, version records, flags, a
// message's fields, the icons as pictures made of characters; other data
// as hexadecimal). Text from the file is printed with control characters
// escaped. When `png_dir` is not null, each icon is also saved there as a
// PNG file named after the file and the resource, and the folder is made
// if it is missing. Each icon is written to a new file in the folder and
// renamed over its name, so whatever had that name (a file, a link, a
// FIFO) is replaced, never opened or written through.
//
// Returns 0 on success; 1, with a message on standard error, when the file
// is not a regular file (refused before it is opened for reading, so that
// a FIFO or a device never holds the run up), cannot be read or is not an
// executable with readable resources, or when a picture cannot be saved
// (the listing is still printed).
int print_resources(const char* path, const char* png_dir);

} // namespace wellkit

#endif
