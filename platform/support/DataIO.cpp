// BDataIO has no state of its own.
#include <DataIO.h>

BDataIO::BDataIO() {}

BDataIO::~BDataIO() {}
