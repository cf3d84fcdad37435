// C++ unit: a namespace, classes with virtual functions and a template.
#include <cstdint>

namespace geo {

// Sums shape areas through base-class pointers, pushes multiples of 100 into a global ring and
// returns a value built from two instantiations of one template.
template <typename T>
T max_of(T a, T b)
{
  return a > b ? a : b;
}

class Shape {
public:
  explicit Shape(int id) : id_(id) {}
  virtual int area() const { return 0; }
  int id() const { return id_; }

protected:
  int id_;
};

class Rect : public Shape {
public:
  Rect(int id, int w, int h) : Shape(id), w_(w), h_(h) {}
  int area() const override { return w_ * h_; }

private:
  int w_;
  int h_;
};

class Square : public Rect {
public:
  Square(int id, int side) : Rect(id, side, side) {}
};

template <typename T, int N>
struct Ring {
  T items[N];
  int head = 0;
  void push(T v)
  {
    items[head] = v;
    // Wraps from N - 1 to 0: in a ring of 8 the ninth push overwrites the first item.
    head = (head + 1) % N;
  }
};

}  // namespace geo

geo::Rect g_rect(1, 3, 4);
geo::Square g_square(2, 5);
geo::Square *g_psquare = &g_square;
geo::Ring<std::uint16_t, 8> g_ring;

extern "C" int cxx_demo(int n)
{
  const geo::Shape *shapes[] = { &g_rect, &g_square };
  int total = 0;
  // Square inherits Rect's override, so the virtual calls give 3 * 4 = 12 and 5 * 5 = 25, total
  // 37.
  for (const geo::Shape *s : shapes)
    total += s->area();
  for (int i = 0; i < n; ++i)
    g_ring.push(static_cast<std::uint16_t>(i * 100));
  // For n = 3 this is 37 + 2 = 39.
  return geo::max_of(total, n) + geo::max_of<long long>(1, 2);
}
