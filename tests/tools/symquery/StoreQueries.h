// The queries of symquery that the symbol store answers.
#pragma once

#include <string>
#include <vector>

bool IsStoreQuery(const std::string& query, const std::vector<std::string>& args);
// Loads the file into the symbol store and answers; 0, 1 when the file
// cannot be opened, 2 for bad arguments.
int RunStoreQuery(const std::string& path, const std::string& query, const std::vector<std::string>& args);
// The same in steps, for batches: load once, answer, close with ElfApi::Close.
int LoadStore(const std::string& path, bool debug);
int AnswerStoreQuery(const std::string& query, const std::vector<std::string>& args);
