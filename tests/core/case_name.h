// Table-driven tests: every row has a `name`. Rows print as that name and name their test,
// so ctest lists "Cases/RoundTest.RoundsHalfAwayFromZero/one_point_005" and nothing else.
#pragma once

#include <ostream>
#include <string>

namespace qv::test {

template <class Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const { return info.param.name; }
};

}  // namespace qv::test
