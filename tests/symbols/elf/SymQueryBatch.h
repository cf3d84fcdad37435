// Runs symquery on a file with many queries at once and splits its answers.
#pragma once

#include <string>
#include <vector>

namespace tarsus::test {

// Each query is a list of fields (query name first); the answer to query i
// is element i, as lines. A query that fails answers {"?"}.
std::vector<std::vector<std::string>> SymQueryBatch(const std::string& elf,
                                                    const std::vector<std::vector<std::string>>& queries);

// The fields of a line, split at blanks.
std::vector<std::string> SplitFields(const std::string& line);

}  // namespace tarsus::test
