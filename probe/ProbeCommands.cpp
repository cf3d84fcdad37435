// The command texts of ZEZIDODUZA_ExecCommand.
#include "probe/DeviceDatabase.h"
#include "probe/ProbeSession.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace kestrel {

namespace {

std::string Trim(const std::string& s)
{
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool Same(const std::string& a, const char* b)
{
  return strcasecmp(a.c_str(), b) == 0;
}

// A number written in decimal or with 0x in hex, alone in `text`.
bool ParseNumber(const std::string& text, uint32_t* value)
{
  std::string t = Trim(text);
  if (t.empty())
    return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  // The whole text must be a number, so "12 34" is refused; strtoull would accept a minus sign and
  // wrap the value, hence the test for it.
  if (*end != '\0' || v > 0xFFFFFFFFull || t[0] == '-')
    return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

bool ParseFlag(const std::string& text, bool* value)
{
  std::string t = Trim(text);
  if (t == "0" || t == "1") {
    *value = t == "1";
    return true;
  }
  return false;
}

// "0x<A> 0x<S>" into a pair.
bool ParsePair(const std::string& text, std::pair<uint32_t, uint32_t>* pair)
{
  std::string t = Trim(text);
  // Splits at the first blank; further blanks are trimmed by ParseNumber, and a third number makes
  // the second one invalid. The first half may already be set when this fails, so the pair is to
  // be used only on success.
  size_t space = t.find_first_of(" \t");
  return space != std::string::npos && ParseNumber(t.substr(0, space), &pair->first) &&
         ParseNumber(t.substr(space + 1), &pair->second);
}

}  // namespace

std::string Session::SelectDevice(const std::string& name)
{
  int index = FindDevice(name.c_str());
  if (index < 1)
    return "Unknown device \"" + name + "\"";
  std::lock_guard<std::mutex> lk(mutex_);
  // Naming the current device again is allowed while connected, since it changes nothing.
  if (connected_ && index != device_)
    return "Cannot select another device while connected";
  device_ = index;
  return {};
}

// Returns an empty text on success, otherwise the message for the caller. Keywords are compared
// without regard to case, and a value is checked before any state changes.
std::string Session::Execute(const std::string& command)
{
  std::string text = Trim(command);
  // Keyword, then "=" or blanks, then the value.
  size_t split = text.find_first_of("= \t");
  std::string keyword = Trim(text.substr(0, split));
  std::string value;
  if (split != std::string::npos) {
    // "SupplyPower=1" splits at "=" and "SupplyPower = 1" at the blank; in both cases the value
    // still starts with "=", which is removed here.
    value = Trim(text.substr(split));
    if (!value.empty() && value[0] == '=')
      value = Trim(value.substr(1));
  }
  bool flag = false;
  uint32_t number = 0;
  if (keyword.empty())
    return "Empty command";
  if (Same(keyword, "device"))
    return SelectDevice(value);
  if (Same(keyword, "ScriptFile")) {
    if (value.empty())
      return "No script file given";
    // Opened only to see that it can be read; the content is not used.
    if (!std::ifstream(value).good())
      return "Cannot open script file \"" + value + "\"";
    Log(kInfo, "Script file \"" + value + "\" accepted; the simulated probe has no script commands to run");
    return {};
  }
  // The value is checked and then dropped; these keywords change nothing here.
  if (Same(keyword, "HideDeviceSelection") || Same(keyword, "SelectTraceSource"))
    return ParseFlag(value, &flag) ? std::string() : "Expected 0 or 1 after " + keyword;
  if (Same(keyword, "TRACE_SetEnableTimestamps")) {
    if (!ParseFlag(value, &flag))
      return "Expected 0 or 1 after TRACE_SetEnableTimestamps";
    std::lock_guard<std::mutex> lk(mutex_);
    timestamps_ = flag;
    return {};
  }
  if (Same(keyword, "SupplyPower")) {
    if (!ParseFlag(value, &flag))
      return "Expected 0 or 1 after SupplyPower";
    // SetSupplyPower locks mutex_ itself, so it must not be held here.
    SetSupplyPower(flag);
    return {};
  }
  if (Same(keyword, "SetQMXAddr")) {
    if (!ParseNumber(value, &number))
      return "Expected an address after SetQMXAddr";
    qmx_.SetAddress(number);
    return {};
  }
  if (Same(keyword, "SetQMXSearchRanges")) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    size_t start = 0;
    // The `<=` lets an empty value or a trailing comma produce an empty item, which ParsePair then
    // refuses.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      std::pair<uint32_t, uint32_t> range;
      if (!ParsePair(item, &range))
        return "Expected address and size pairs after SetQMXSearchRanges";
      ranges.push_back(range);
      if (comma == std::string::npos)
        break;
      start = comma + 1;
    }
    // The ranges are handed over only once the entire list has passed, so a bad item leaves the
    // earlier ranges in place.
    if (ranges.size() > QmxChannel::kMaxRanges)
      return "Too many search ranges (at most 99)";
    qmx_.SetRanges(std::move(ranges));
    return {};
  }
  if (Same(keyword, "ReadIntoTraceCache")) {
    std::pair<uint32_t, uint32_t> range;
    return ParsePair(value, &range) ? std::string() : "Expected address and size after ReadIntoTraceCache";
  }
  if (Same(keyword, "TraceSampleAdjust")) {
    // "TD = d" or "TD0 = a TD1 = b ...": names, "=", numbers.
    std::string rest = value;
    int assignments = 0;
    // Each round takes one assignment off the front: "TD0 = 1.5 TD1 = 2" yields TD0 with 1.5 and
    // leaves " TD1 = 2". The numbers are checked but not stored.
    while (!Trim(rest).empty()) {
      rest = Trim(rest);
      size_t eq = rest.find('=');
      if (eq == std::string::npos)
        return "Expected TD = <value> after TraceSampleAdjust";
      std::string name = Trim(rest.substr(0, eq));
      // Only the first two letters are compared, so TD, TD0 and td1 all pass.
      if (name.size() < 2 || strncasecmp(name.c_str(), "TD", 2) != 0)
        return "Unknown trace delay \"" + name + "\"";
      rest = Trim(rest.substr(eq + 1));
      size_t end = rest.find_first_of(" \t");
      std::string num = rest.substr(0, end);
      char* stop = nullptr;
      std::strtod(num.c_str(), &stop);
      if (num.empty() || *stop != '\0')
        return "Expected a number for " + name;
      rest = end == std::string::npos ? std::string() : rest.substr(end);
      ++assignments;
    }
    // An empty value ends the loop at once and counts as an error.
    return assignments > 0 ? std::string() : "Expected TD = <value> after TraceSampleAdjust";
  }
  return "Unknown command \"" + keyword + "\"";
}

}  // namespace kestrel
