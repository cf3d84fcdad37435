// The queries of symquery that the value layer answers.
#pragma once

#include <string>
#include <vector>

// parse and typedesc: no program is loaded.
bool IsValueQuery(const std::string& query, const std::vector<std::string>& args);
int RunValueQuery(const std::string& query, const std::vector<std::string>& args);
// symbol: answered after the store has loaded the program.
bool IsSymbolQuery(const std::string& query, const std::vector<std::string>& args);
int RunSymbolQuery(const std::vector<std::string>& args);
