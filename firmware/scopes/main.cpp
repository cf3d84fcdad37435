// C++ names that only differ in case, for lists ordered by lower-case name:
// two classes named alike, overloaded member functions and a member whose
// name differs from theirs in case alone.
namespace hb {

class Gauge {
public:
  int reset();
  int reset(int to);
  int Reset();
  int level = 2;
};

class gauge {
public:
  int read();
  int level = 1;
};

int Gauge::reset()
{
  level = 0;
  return level;
}

int Gauge::reset(int to)
{
  level = to;
  return level;
}

int Gauge::Reset()
{
  return reset(3) + 1;
}

int gauge::read()
{
  return level;
}

}  // namespace hb

hb::Gauge g_upper;
hb::gauge g_lower;
volatile int g_scopes_result;

int main()
{
  g_scopes_result = g_upper.reset() + g_upper.Reset() + g_lower.read();
  for (;;) {
  }
}
