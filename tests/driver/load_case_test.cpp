// The three load cases of the cell on a hand-built two-body model: body 1 the square
// [0,2] x [0,1] with nodes at its corners and mid-sides, body 2 the square [0,2] x [1,3]
// with nodes at its corners only (W = 2, H = 3).
#include <gtest/gtest.h>

#include "driver/analysis_driver.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

void BuildModel() {
  ResetStore();
  ModelStore& m = store;
  m.NEL = 2;
  m.DIM = 2;
  AllocateBodyCounts();
  m.NNOD(1) = 8;
  m.NNOD(2) = 4;
  m.NMAX = 8;
  AllocateModel();
  const double b1[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 0.5}, {2, 1}, {1, 1}, {0, 1}, {0, 0.5}};
  const double b2[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
  for (int i = 1; i <= 8; ++i)
    for (int c = 1; c <= 2; ++c) m.X(i, c, 1) = b1[i - 1][c - 1];
  for (int i = 1; i <= 4; ++i)
    for (int c = 1; c <= 2; ++c) m.X(i, c, 2) = b2[i - 1][c - 1];
  m.cornerLL = {1, 1};
  m.cornerLR = {3, 1};
  m.cornerUR = {3, 2};
  m.cornerUL = {4, 2};
  // Sides as the cell preparation lists them (bottom, right, top, left).
  const std::vector<NodeRef> sides[5] = {{},
                                         {{1, 1}, {2, 1}, {3, 1}},
                                         {{3, 1}, {4, 1}, {5, 1}, {2, 2}, {3, 2}},
                                         {{3, 2}, {4, 2}},
                                         {{1, 1}, {7, 1}, {8, 1}, {1, 2}, {4, 2}}};
  m.sideNodes.allocate({{{1, 5}, {1, 2}, {1, 4}}});
  for (int s = 1; s <= 4; ++s) {
    m.sideCount[s] = static_cast<int>(sides[s].size());
    for (int j = 1; j <= m.sideCount[s]; ++j) {
      m.sideNodes(j, 1, s) = sides[s][j - 1].node;
      m.sideNodes(j, 2, s) = sides[s][j - 1].body;
    }
  }
}

struct Expect {
  int node, body;
  int ku1, ku2;
  double u1, u2;
};

TEST(LoadCase, PrescribesTheSidesOfEachCycle) {
  BuildModel();
  // Cycle 1: u2 = 0 on bottom and top, u1 = 0 on the left, u1 = W = 2 on the right.
  // Cycle 2: u2 = 0 bottom, u2 = H = 3 top, u1 = 0 left and right.
  // Cycle 3: u1 = 0 bottom, u1 = H/2 top, u2 = 0 left, u2 = W/2 right.
  const std::vector<Expect> cases[4] = {
      {},
      {{1, 1, 1, 1, 0, 0}, {3, 1, 1, 1, 2, 0}, {2, 1, 0, 1, 0, 0}, {4, 1, 1, 0, 2, 0},
       {6, 1, 0, 0, 0, 0}, {3, 2, 1, 1, 2, 0}, {4, 2, 1, 1, 0, 0}, {8, 1, 1, 0, 0, 0}},
      {{1, 1, 1, 1, 0, 0}, {3, 1, 1, 1, 0, 0}, {3, 2, 1, 1, 0, 3}, {4, 2, 1, 1, 0, 3},
       {5, 1, 1, 0, 0, 0}, {6, 1, 0, 0, 0, 0}},
      {{1, 1, 1, 1, 0, 0}, {3, 1, 1, 1, 0, 1}, {3, 2, 1, 1, 1.5, 1}, {4, 2, 1, 1, 1.5, 0},
       {2, 1, 1, 0, 0, 0}, {4, 1, 0, 1, 0, 1}, {2, 2, 0, 1, 0, 1}, {6, 1, 0, 0, 0, 0}},
  };
  for (int cycle = 1; cycle <= 3; ++cycle) {
    // Stale values from an earlier cycle must not survive.
    store.T(2, 1, 1, 1) = 7.0;
    store.U(6, 1, 1) = 7.0;
    PrescribeLoadCase(cycle);
    EXPECT_EQ(store.T(2, 1, 1, 1), 0.0);
    for (const Expect& e : cases[cycle]) {
      SCOPED_TRACE("cycle " + std::to_string(cycle) + " node " + std::to_string(e.node) +
                   " body " + std::to_string(e.body));
      EXPECT_EQ(store.KU(e.node, 1, e.body), e.ku1);
      EXPECT_EQ(store.KU(e.node, 2, e.body), e.ku2);
      EXPECT_EQ(store.U(e.node, 1, e.body), e.u1);
      EXPECT_EQ(store.U(e.node, 2, e.body), e.u2);
    }
  }
}

}  // namespace
}  // namespace bemhom
