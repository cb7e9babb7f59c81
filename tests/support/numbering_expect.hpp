// Expectations on the unknown numbers of boundary nodes, written node by node as
// {node, body, {u1, u2, t_prec1, t_prec2, t_suc1, t_suc2}}: -1 a given value, a positive
// number an unknown, -e (e > 1) the negated copy of unknown e (unknownFlag set).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/model_store.hpp"

namespace bemhom::testing {

struct NodeNumbers {
  int node;
  int body;
  std::array<int, 6> values;
};

inline void ExpectNumbers(const std::vector<NodeNumbers>& expected) {
  for (const NodeNumbers& e : expected) {
    for (int v = 0; v < 6; ++v) {
      const int kind = 1 + v / 2;
      const int d = 1 + v % 2;
      const int want = e.values[v];
      const bool negated = want < -1;
      SCOPED_TRACE("body " + std::to_string(e.body) + " node " + std::to_string(e.node) +
                   " kind " + std::to_string(kind) + " direction " + std::to_string(d));
      EXPECT_EQ(store.unknownNo(e.node, e.body, kind, d), negated ? -want : want);
      if (kind > 1 || negated) {
        EXPECT_EQ(store.unknownFlag(e.node, e.body, kind, d) != 0, negated);
      }
    }
  }
}

}  // namespace bemhom::testing
