// C++ shapes of debugging information the other units lack: a static data
// member defined outside its class, a class nested in a structure, and a
// local that shares a global's name.
#include <cstdint>

namespace edges {

struct Counter {
  static int instances;        // defined below, outside the class
  int value;
  class Inner {
  public:
    std::uint8_t a;
    std::uint8_t b;
  } inner;
};

int Counter::instances = 3;

}  // namespace edges

int g_shadow = 7;
edges::Counter g_counter;

__attribute__((noinline)) static int opaque(int n)
{
  return n ^ static_cast<int>(reinterpret_cast<std::uintptr_t>(&g_counter));
}

extern "C" int edges_demo(int n)
{
  int g_shadow = opaque(n);    // never read: optimised out, no location
  (void)g_shadow;
  g_counter.value = n;
  edges::Counter::instances += n;
  return g_counter.value + edges::Counter::instances + ::g_shadow;
}
