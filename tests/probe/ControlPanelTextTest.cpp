// The control panel's text escaping: whatever the page shows is made safe
// for HTML first.
#include "probe/ControlPanel.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlPanelText, EverythingShownIsEscaped)
{
  struct Case {
    const char* text;
    const char* html;
  };
  const Case cases[] = {
    {"<a href=\"x\">Tom & 'Jerry'</a>", "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;"},
    {"MK66FN2M0XXX18", "MK66FN2M0XXX18"},
    {"&amp;", "&amp;amp;"},
    {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kestrel::EscapeHtml(c.text), c.html) << c.text;
}

}  // namespace
