// Fills the symbol store's tables from a program file for tests and the
// query tool, in the order and by the rules of the program's load (line
// tables without end-of-sequence rows, one function per start address, one
// tree interval per range of an inline expansion), until the store's own
// load takes its place.
#pragma once

#include <string>

namespace tarsus::test {

// Closes the store, opens the file and builds every table under the store's
// lock; false, with the store empty, when the engine refuses the file.
bool BuildStoreTables(const std::string& path);

}  // namespace tarsus::test
