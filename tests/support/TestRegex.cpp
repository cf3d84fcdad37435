// The only test file that includes <regex>: its templates are instantiated here once.
#include "tests/support/TestRegex.h"

#include <regex>
#include <stdexcept>

namespace tarsus::test {

// Defined here so that the header needs only the declaration and no <regex>.
struct Regex::Compiled {
  std::regex re;
};

namespace {

// The results copied out, so they outlive the searched text (which may be a temporary).
RegexMatch Copied(const std::smatch& m)
{
  // A failed match gives an empty result, so the caller's empty() is true.
  if (m.empty())
    return {};
  std::vector<RegexGroup> groups;
  groups.reserve(m.size());
  // A group that took no part gets npos, as its position in the smatch would not be a real offset.
  for (size_t i = 0; i < m.size(); ++i)
    groups.push_back({m[i].str(), m[i].matched, m[i].matched ? static_cast<size_t>(m.position(i)) : std::string::npos});
  return {std::move(groups), m.suffix().str()};
}

}  // namespace

RegexMatch::RegexMatch(std::vector<RegexGroup> groups, std::string suffix)
  : m_groups(std::move(groups)), m_suffix(std::move(suffix))
{
}

const RegexGroup& RegexMatch::operator[](size_t i) const
{
  // Static because the caller gets a reference, which must outlive this call.
  static const RegexGroup unmatched;
  return i < m_groups.size() ? m_groups[i] : unmatched;
}

Regex::Regex(const std::string& pattern)
{
  // The error is rethrown as a standard type that callers can catch without <regex>, with the
  // pattern added to its text.
  try {
    m_compiled = std::make_shared<const Compiled>(Compiled{std::regex(pattern)});
  } catch (const std::regex_error& e) {
    throw std::invalid_argument("invalid regular expression \"" + pattern + "\": " + e.what());
  }
}

bool Regex::Match(const std::string& text, RegexMatch* match) const
{
  std::smatch m;
  // m holds iterators into text, hence the copy. *match is overwritten on failure too, so no
  // earlier result stays in it.
  const bool found = std::regex_match(text, m, m_compiled->re);
  if (match)
    *match = Copied(m);
  return found;
}

bool Regex::Search(const std::string& text, RegexMatch* match) const
{
  std::smatch m;
  const bool found = std::regex_search(text, m, m_compiled->re);
  if (match)
    *match = Copied(m);
  return found;
}

std::vector<RegexMatch> Regex::SearchAll(const std::string& text) const
{
  std::vector<RegexMatch> all;
  // The matches do not overlap: "[0-9]+" on "a12b3" gives "12" and "3". The iterator also moves on
  // after an empty match, so the loop ends.
  for (std::sregex_iterator it(text.begin(), text.end(), m_compiled->re), end; it != end; ++it)
    all.push_back(Copied(*it));
  return all;
}

std::string Regex::Replace(const std::string& text, const std::string& format) const
{
  // Text outside the matches is kept, and without a match the whole text comes back unchanged.
  return std::regex_replace(text, m_compiled->re, format);
}

}  // namespace tarsus::test
