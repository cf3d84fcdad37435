// Regular expressions for the tests, compiled in one file of the support
// library: the standard regex header costs every file that includes it
// seconds of compilation under the sanitizers. The syntax is std::regex's
// ECMAScript; the results read like std::smatch (str(), matched, length(),
// suffix()).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

// One group of a match. It converts to its text where a std::string is wanted;
// a comparison with a literal or a stream takes str().
struct RegexGroup {
  std::string text;                     // empty when the group took no part
  bool matched = false;                 // whether the group took part in the match
  size_t position = std::string::npos;  // offset in the searched text; npos when unmatched

  const std::string& str() const { return text; }
  size_t length() const { return text.size(); }
  operator const std::string&() const { return text; }
};

// The groups of one match, group 0 the whole match; empty when none.
class RegexMatch {
public:
  RegexMatch() = default;
  RegexMatch(std::vector<RegexGroup> groups, std::string suffix);  // as Regex fills it

  bool empty() const { return m_groups.empty(); }
  size_t size() const { return m_groups.size(); }
  // A group the pattern does not have is unmatched and empty, as in std::smatch.
  const RegexGroup& operator[](size_t i) const;
  // The text after the match, where a search for the next one goes on.
  const std::string& suffix() const { return m_suffix; }

private:
  std::vector<RegexGroup> m_groups;
  std::string m_suffix;
};

// An ECMAScript regular expression. Copies share the compiled form, which
// matching never changes, so a static const one serves every thread.
class Regex {
public:
  // Throws std::invalid_argument naming the pattern when it is not valid.
  explicit Regex(const std::string& pattern);

  // Whether the whole text matches (std::regex_match).
  bool Match(const std::string& text, RegexMatch* match = nullptr) const;
  // Whether a part of the text matches, the first such part (std::regex_search).
  bool Search(const std::string& text, RegexMatch* match = nullptr) const;
  // Every match in turn, each searched after the one before (std::sregex_iterator).
  std::vector<RegexMatch> SearchAll(const std::string& text) const;
  // The text with every match replaced by the format, "$1" its first group (std::regex_replace).
  std::string Replace(const std::string& text, const std::string& format) const;

private:
  struct Compiled;
  std::shared_ptr<const Compiled> m_compiled;
};

}  // namespace tarsus::test
