// A project script whose function Spin never ends (its loop is line 6) and
// whose Seven returns at once: what stopping a script is tried on.
#pragma once

namespace tarsus::test {

inline constexpr char kSpinScript[] = "void OnProjectLoad (void) {\n"
                                      "}\n"
                                      "int Spin (void) {\n"
                                      "  int i;\n"
                                      "  i = 0;\n"
                                      "  while (1) {\n"
                                      "    i += 1;\n"
                                      "  }\n"
                                      "}\n"
                                      "int Seven (void) { return 7; }\n";

}  // namespace tarsus::test
