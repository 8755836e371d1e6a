#pragma once
// Two- and three-member records used as container elements.
namespace qoz::dtl {

template <class A, class B>
struct pair {
  using first_type = A;
  using second_type = B;
  A first;
  B second;

  pair() : first(), second() {}
  pair(const A& a, const B& b) : first(a), second(b) {}
  template <class A2, class B2>
  pair(const pair<A2, B2>& o) : first(o.first), second(o.second) {}
  pair(const pair&) = default;
  pair& operator=(const pair&) = default;

  bool operator==(const pair& o) const { return first == o.first && second == o.second; }
  bool operator!=(const pair& o) const { return !(*this == o); }
  bool operator<(const pair& o) const { return first < o.first || (!(o.first < first) && second < o.second); }
};

template <class A, class B>
pair<A, B> make_pair(const A& a, const B& b) {
  return pair<A, B>(a, b);
}

template <class A, class B, class C>
struct triad {
  A first;
  B second;
  C third;

  triad() : first(), second(), third() {}
  triad(const A& a, const B& b, const C& c) : first(a), second(b), third(c) {}

  bool operator==(const triad& o) const { return first == o.first && second == o.second && third == o.third; }
  bool operator!=(const triad& o) const { return !(*this == o); }
};

template <class A, class B, class C>
triad<A, B, C> make_triad(const A& a, const B& b, const C& c) {
  return triad<A, B, C>(a, b, c);
}

}  // namespace qoz::dtl
