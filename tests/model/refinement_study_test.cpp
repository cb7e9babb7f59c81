#include "studies/converge/refinement_study.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bemhom {
namespace {

LayeredCell Unilateral(double width, const std::vector<Layer>& layers) {
  LayeredCell c;
  c.width = width;
  c.widthDivisions = 8;
  c.layers = layers;
  c.unilateral = true;
  c.internalMode = 0;
  c.singularSize = 1e-5 * width;
  c.singularGrowth = 1.5;
  return c;
}

// The synthetic constants: A2211H takes the values of A1122H, whose limit it shares
// (Betti's reciprocity between load cases 1 and 2); the others are all apart.
int Own(int k) { return k == 2 ? 1 : k; }

// The reference cells P1 and P2 of the finite element solution.
LayeredCell P1() { return Unilateral(1.0, {{1.0 / 3, 100, 0.3, 2}, {1.0 / 3, 1, 0.3, 2}, {1.0 / 3, 100, 0.3, 2}}); }
LayeredCell P2() { return Unilateral(2.0, {{0.3, 30, 0.25, 2}, {0.6, 10, 0.35, 4}, {0.4, 60, 0.3, 2}}); }

// The constants as printed: five significant digits, with their resolution.
PrintedConstants Printed(const std::function<double(int)>& value) {
  PrintedConstants p;
  for (int k = 0; k < kConstantCount; ++k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4e", value(k));
    const double v = std::stod(buf);
    p.value[static_cast<std::size_t>(k)] = v;
    p.resolution[static_cast<std::size_t>(k)] = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 4);
  }
  return p;
}

// The constants read with all their digits: the resolution of the arithmetic.
PrintedConstants Full(const std::function<double(int)>& value) {
  PrintedConstants p;
  for (int k = 0; k < kConstantCount; ++k) {
    p.value[static_cast<std::size_t>(k)] = value(k);
    p.resolution[static_cast<std::size_t>(k)] = kArithmeticResolution * std::fabs(value(k));
  }
  return p;
}

// Runs the study to its end on constants given by `law` (of the innermost element s and
// the base element size h); returns the number of meshes computed.
int RunStudy(RefinementStudy& study, const std::function<double(int, double, double)>& law, int limit = 30,
             bool fullDigits = false) {
  int count = 0;
  while (const std::optional<StudyMesh> next = study.Next()) {
    if (++count > limit) break;
    const double s = study.InnermostOf(*next), h = study.BaseSizeOf(*next);
    auto value = [&](int k) { return law(k, s, h); };
    study.Record({*next, fullDigits ? Full(value) : Printed(value)});
  }
  return count;
}

TEST(RefinementStudy, SingularPointsOfTheReferenceCells) {
  const auto p1 = SingularPoints(P1());
  ASSERT_EQ(p1.size(), 2u);
  EXPECT_NEAR(p1[0].lambda, 0.085195, 1e-6);
  EXPECT_NEAR(p1[1].lambda, 0.085195, 1e-6);
  const auto p2 = SingularPoints(P2());
  ASSERT_EQ(p2.size(), 2u);
  EXPECT_EQ(p2[0].name, "P");
  EXPECT_EQ(p2[0].at, "(W, h1)");
  EXPECT_EQ(p2[0].x, P2().width);
  EXPECT_EQ(p2[0].y, P2().layers[0].thickness);
  EXPECT_EQ(p2[1].name, "Q");
  EXPECT_EQ(p2[1].at, "(0, h1 + h2)");
  EXPECT_EQ(p2[1].x, 0.0);
  EXPECT_EQ(p2[1].y, P2().layers[0].thickness + P2().layers[1].thickness);
  EXPECT_NEAR(p2[0].lambda, 0.38895, 1e-5);
  EXPECT_NEAR(p2[1].lambda, 0.303955, 1e-6);
  EXPECT_NEAR(RefinementStudy(P2(), 1e-3).Order(), 2 * 0.303955, 2e-6);
  LayeredCell layered = P2();
  layered.unilateral = false;
  EXPECT_TRUE(SingularPoints(layered).empty());
  EXPECT_FALSE(RefinementStudy(layered, 1e-3).Singular());
}

// The meshes of the study: outer levels halve every element but the innermost one,
// inner levels change only the innermost element by whole growth steps.
TEST(RefinementStudy, MeshesOfTheTwoDirections) {
  const RefinementStudy study(P2(), 1e-3);
  const LayeredCell outer = study.CellOf({2, 0});
  EXPECT_EQ(outer.widthDivisions, 32);
  EXPECT_EQ(outer.layers[1].divisions, 16);
  EXPECT_NEAR(outer.singularGrowth, std::pow(1.5, 0.25), 1e-15);
  EXPECT_NEAR(outer.singularSize, 2e-5, 1e-20);
  EXPECT_NEAR(study.BaseSizeOf({2, 0}), 2.0 / 32, 1e-15);
  const LayeredCell inner = study.CellOf({2, 1});
  EXPECT_NEAR(inner.singularSize, 2e-5 * std::pow(1.5, 6), 1e-18);
  EXPECT_NEAR(inner.singularGrowth, outer.singularGrowth, 1e-15);
}

// Before its first mesh (or when that mesh failed) a study knows nothing: no value, and
// an infinite error rather than one that could pass for exact.
TEST(RefinementStudy, NothingIsKnownBeforeTheFirstMesh) {
  LayeredCell layered = P2();
  layered.unilateral = false;
  for (const LayeredCell& cell : {P2(), layered}) {
    const RefinementStudy study(cell, 1e-3);
    EXPECT_FALSE(study.Converged());
    for (const ConstantEstimate& e : study.Estimate()) {
      EXPECT_TRUE(std::isnan(e.value));
      EXPECT_TRUE(std::isinf(e.relError));
    }
    for (const StudyParts& p : study.Parts()) EXPECT_TRUE(std::isinf(p.outer + p.inner + p.cross));
  }
}

// A layered cell, exact on every mesh up to the printing: two meshes, the second
// finding the first's values, end the study with errors of the printing's size.
TEST(RefinementStudy, LayeredCellStopsAtTheSecondMesh) {
  LayeredCell cell = P2();
  cell.unilateral = false;
  RefinementStudy study(cell, 1e-3);
  const double exact[kConstantCount] = {24.5, 9.3, 9.3, 25.2, 6.1, 20.9, 21.6, 0.37, 6.1};
  EXPECT_EQ(RunStudy(study, [&](int k, double, double) { return exact[k]; }), 2);
  EXPECT_TRUE(study.Converged());
  for (int k = 0; k < kConstantCount; ++k) {
    const ConstantEstimate e = study.Estimate()[static_cast<std::size_t>(k)];
    EXPECT_NEAR(e.value, exact[k], e.error) << k;
    EXPECT_LT(e.relError, 1e-4) << k;
  }
}

// Constants that follow the model of a unilateral cell: a term in the innermost element
// s with the corner's order, a smooth term in the element size h, and an inner
// coefficient that still depends on h. The study converges, and every estimate covers
// the true error.
TEST(RefinementStudy, UnilateralModelConvergesWithHonestErrors) {
  for (const LayeredCell& cell : {P1(), P2()}) {
    RefinementStudy study(cell, cell.layers[1].young == 1 ? 1e-2 : 1e-3);
    const double p = study.Order();
    auto law = [&](int k, double s, double h) {
      const double a = (0.5 + 0.1 * k) * (1.0 + 0.3 * h * h);
      return (1.0 + Own(k)) * (1.0 + a * std::pow(s, p) + (0.2 - 0.05 * Own(k)) * h * h);
    };
    const int meshes = RunStudy(study, law);
    EXPECT_LE(meshes, 12);
    EXPECT_TRUE(study.Converged());
    // The first meshes: the cell as given, then the outer direction.
    ASSERT_GE(study.Levels().size(), 2u);
    EXPECT_EQ(study.Levels()[0].mesh, (StudyMesh{0, 0}));
    EXPECT_EQ(study.Levels()[1].mesh, (StudyMesh{1, 0}));
    for (int k = 0; k < kConstantCount; ++k) {
      const ConstantEstimate e = study.Estimate()[static_cast<std::size_t>(k)];
      EXPECT_LE(std::fabs(e.value - (1.0 + Own(k))), e.error) << k;
    }
  }
}

// The constants come from the same fields on the same meshes, so their outer sequences
// share one order once the meshes are in the range of the expansion. Here an h^3 term of
// either sign makes the first three outer meshes show orders of 1.23 (A1111H) and 2.62
// (A2222H): three meshes could hide a remainder several times their last change, and
// the study refines the outer mesh (at the coarse inner level its outer limit comes
// from) until the orders agree (1.73 and 2.45 on the meshes one level finer). With no
// h^3 term it never computes that fourth outer mesh.
TEST(RefinementStudy, OuterOrdersThatDisagreeAskForAFinerOuterMesh) {
  const LayeredCell cell = P2();
  ASSERT_EQ(RefinementStudy(cell, 1e-3).BaseSizeOf({0, 0}), 0.25);
  const double p = RefinementStudy(cell, 1e-3).Order();
  auto law = [p](double cubic) {
    return [=](int k, double s, double h) {
      const double b = k == 0 ? -2.0 : k == 3 ? 8.0 : 0.0;
      return (1.0 + Own(k)) * (1.0 + 0.02 * std::pow(s, p) + 0.05 * h * h * (1.0 + cubic * b * h));
    };
  };
  auto finestOuter = [](const RefinementStudy& study) {
    int m = 0;
    for (const StudyLevel& l : study.Levels()) m = std::max(m, l.mesh.outer);
    return m;
  };
  RefinementStudy plain(cell, 1e-3);
  RunStudy(plain, law(0.0), 30, true);
  EXPECT_TRUE(plain.Converged());
  EXPECT_LT(finestOuter(plain), 3);
  RefinementStudy mixed(cell, 1e-3);
  RunStudy(mixed, law(1.0), 30, true);
  EXPECT_TRUE(mixed.Converged());
  EXPECT_GE(finestOuter(mixed), 3);
  for (int k = 0; k < kConstantCount; ++k) {
    const ConstantEstimate e = mixed.Estimate()[static_cast<std::size_t>(k)];
    EXPECT_LE(std::fabs(e.value - (1.0 + Own(k))), e.error) << k;
  }
}

// Two outer meshes at the given innermost element cannot show what Richardson's step
// leaves out (here an h^3 term besides the h^2 one, its size changing with the innermost
// element): the study takes it from three outer meshes one inner level coarser, also
// when the errors were already within the tolerance without them, instead of counting
// the whole correction as error. The estimates cover the true errors without excess,
// and the costly third outer mesh at the given innermost element is not needed.
TEST(RefinementStudy, OuterRemainderFromTheCoarseInnerLevel) {
  const LayeredCell cell = P2();
  RefinementStudy study(cell, 1e-3);
  const double p = study.Order();
  auto law = [&](int k, double s, double h) {
    const double outer = (0.004 + 0.001 * Own(k)) * h * h - (0.002 + 0.0005 * k) * h * h * h * (1.0 + 0.3 * std::pow(s, p));
    return (1.0 + Own(k)) * (1.0 + 0.02 * std::pow(s, p) + outer);
  };
  RunStudy(study, law, 30, true);
  EXPECT_TRUE(study.Converged());
  bool checked = false, costly = false;
  for (const StudyLevel& l : study.Levels()) {
    checked = checked || l.mesh == StudyMesh{2, 1};
    costly = costly || l.mesh == StudyMesh{2, 0};
  }
  EXPECT_TRUE(checked);
  EXPECT_FALSE(costly);
  for (int k = 0; k < kConstantCount; ++k) {
    const ConstantEstimate e = study.Estimate()[static_cast<std::size_t>(k)];
    const double trueError = std::fabs(e.value - (1.0 + Own(k)));
    // The whole two-level correction (what the error was without the coarse check).
    const double h0 = study.BaseSizeOf({0, 0}), h1 = study.BaseSizeOf({1, 0});
    const double correction = (1.0 + Own(k)) * (0.004 + 0.001 * Own(k)) * (h0 * h0 - h1 * h1) / 3.0;
    EXPECT_LE(trueError, e.error) << k;
    // With b h^3 left by the h^2 step on meshes h, h/2, h/4, the two-level limits are
    // off by -b h^3/6 and -b h^3/48, rho is 7 b h^3/48, and the estimate (the given
    // two-level limit plus rho) is off by -b h^3/48: the error, rho plus half of it for
    // the three-mesh limit, is 10.5 times that, and the inner part adds a little.
    EXPECT_LE(e.error, 12.0 * trueError) << k;
    EXPECT_LT(e.error, 0.5 * correction) << k;
  }
}

// On a cell whose exponents at both singular points are 1/3 or more (here the crack tip
// of one material, 0.5), the outer sequences slow down on fine outer meshes, while the first
// three still show order 2: here a term in h^0.3 beside the h^2 one, too small to move
// the order the first three outer meshes show by more than a few per cent. What
// Richardson's step leaves of it is larger than the change of the two-level limits
// shows; the study still covers the true error of every constant. (With the cell's
// materials changed so that its smaller exponent lies below 1/3 nothing slows down so,
// and the same values are judged by their orders alone, more tightly.)
TEST(RefinementStudy, OuterSequencesThatSlowDownAreCovered) {
  const LayeredCell oneMaterial = Unilateral(1.0, {{0.3, 1, 0.3, 2}, {0.4, 1, 0.3, 3}, {0.3, 1, 0.3, 2}});
  const LayeredCell stiffFree = Unilateral(1.0, {{0.3, 30, 0.25, 2}, {0.4, 10, 0.35, 3}, {0.3, 60, 0.3, 2}});
  ASSERT_NEAR(SingularPoints(oneMaterial)[0].lambda, 0.5, 1e-9);
  ASSERT_LT(std::min(SingularPoints(stiffFree)[0].lambda, SingularPoints(stiffFree)[1].lambda), 1.0 / 3.0);
  auto law = [](double p) {
    return [p](int k, double s, double h) {
      const double outer = (0.02 + 0.004 * Own(k)) * h * h + 2e-5 * (1.0 + 0.5 * k) * std::pow(h, 0.3);
      return (1.0 + Own(k)) * (1.0 + 0.02 * std::pow(s, p) + outer);
    };
  };
  RefinementStudy slow(oneMaterial, 1e-3);
  RunStudy(slow, law(slow.Order()), 30, true);
  EXPECT_TRUE(slow.Converged());
  RefinementStudy plain(stiffFree, 1e-3);
  RunStudy(plain, law(plain.Order()), 30, true);
  EXPECT_TRUE(plain.Converged());
  for (int k = 0; k < kConstantCount; ++k) {
    const ConstantEstimate e = slow.Estimate()[static_cast<std::size_t>(k)];
    EXPECT_LE(std::fabs(e.value - (1.0 + Own(k))), e.error) << k;
    EXPECT_GT(e.error, plain.Estimate()[static_cast<std::size_t>(k)].error) << k;
  }
}

// Every constant comes from the same three fields on the same meshes. Here A2222H
// carries a bias that no refinement shows (its values never change, its terms
// cancelling on these meshes), a tenth of the median relative error of the constants:
// its error, else of the printing's size, is at least a fifth of that median and covers
// the bias.
TEST(RefinementStudy, AConstantThatDoesNotMoveKeepsAShareOfTheOthersError) {
  const LayeredCell cell = P2();
  const double p = RefinementStudy(cell, 1e-3).Order();
  auto law = [p](double bias) {
    return [=](int k, double s, double h) {
      if (k == 3) return (1.0 + Own(k)) * (1.0 + bias);
      const double outer = (0.004 + 0.001 * k) * h * h - (0.002 + 0.0005 * k) * h * h * h * (1.0 + 0.3 * std::pow(s, p));
      return (1.0 + Own(k)) * (1.0 + 0.02 * std::pow(s, p) + outer);
    };
  };
  RefinementStudy plain(cell, 1e-3);
  RunStudy(plain, law(0.0), 30, true);
  std::vector<double> rel;
  for (std::size_t k : {0, 1, 4, 5, 6, 7}) rel.push_back(plain.Estimate()[k].relError);
  std::sort(rel.begin(), rel.end());
  const double median = rel[2];  // of the seven, A2222H's (the smallest) below these six
  ASSERT_GT(median, 1e-6);
  RefinementStudy biased(cell, 1e-3);
  RunStudy(biased, law(0.1 * median), 30, true);
  EXPECT_TRUE(biased.Converged());
  const ConstantEstimate e = biased.Estimate()[3];
  EXPECT_LE(std::fabs(e.value - 4.0), e.error);
  EXPECT_LT(e.relError, median);
}

// A finer outer mesh recorded before its coarser inner level (the cross check still
// missing): the estimate keeps the finite value of the inner outer mesh with an infinite
// error, never a value or an error that is not a number, and the study asks for that
// inner level next.
TEST(RefinementStudy, FinestOuterMeshWithoutItsInnerLevelKeepsAFiniteValue) {
  const LayeredCell cell = P2();
  RefinementStudy study(cell, 1e-3);
  const double p = study.Order();
  auto law = [&](int k, double s, double h) { return (1.0 + Own(k)) * (1.0 + 0.02 * std::pow(s, p) + 0.01 * h * h); };
  for (const StudyMesh& mesh : {StudyMesh{0, 0}, StudyMesh{1, 0}, StudyMesh{1, 1}, StudyMesh{1, 2}, StudyMesh{0, 1},
                                StudyMesh{2, 0}}) {
    const double s = study.InnermostOf(mesh), h = study.BaseSizeOf(mesh);
    study.Record({mesh, Full([&](int k) { return law(k, s, h); })});
  }
  for (const ConstantEstimate& e : study.Estimate()) {
    EXPECT_TRUE(std::isfinite(e.value));
    EXPECT_FALSE(std::isnan(e.relError));
    EXPECT_FALSE(e.relError <= 1e-3);
  }
  EXPECT_FALSE(study.Converged());
  EXPECT_EQ(study.Next(), (std::optional<StudyMesh>(StudyMesh{2, 1})));
}

// A layered cell read with all its digits: its constants approach the laminate values
// like h (a remainder of about 1e-6). The second mesh ends the study; the finer value's
// error is then the change between the two meshes (h halves), and the estimate, 1.5
// times that, covers it without excess.
TEST(RefinementStudy, LayeredCellWithAllDigitsHonestAtTheSecondMesh) {
  LayeredCell cell = P2();
  cell.unilateral = false;
  RefinementStudy study(cell, 1e-3);
  EXPECT_EQ(study.Order(), 1.0);
  auto law = [](int k, double, double h) { return (1.0 + Own(k)) * (1.0 - 4e-6 * (1.0 + 0.2 * Own(k)) * h); };
  EXPECT_EQ(RunStudy(study, law, 30, true), 2);
  const double hFine = study.BaseSizeOf({1, 0});
  for (int k = 0; k < kConstantCount; ++k) {
    const ConstantEstimate e = study.Estimate()[static_cast<std::size_t>(k)];
    const double trueError = std::fabs(e.value - (1.0 + Own(k)));
    EXPECT_NEAR(trueError, (1.0 + Own(k)) * 4e-6 * (1.0 + 0.2 * Own(k)) * hFine, 1e-14 * (1.0 + Own(k))) << k;
    EXPECT_LE(trueError, e.error) << k;
    EXPECT_LE(e.error, 2.0 * trueError) << k;
    EXPECT_FALSE(e.atPrinting) << k;
  }
}

// A1122H and A2211H share their limit; A1122H's estimate serves both. Here A2211H's
// values carry a bias no refinement shows (as its interface-traction sums can) and no
// outer term, so its own error is the smaller one and its estimate misses the common
// limit; taking the smaller error for both would report that miss for A1122H too.
TEST(RefinementStudy, ReciprocalPairSharesTheEstimateOfA1122H) {
  const LayeredCell cell = P2();
  const double p = RefinementStudy(cell, 1e-3).Order();
  auto law = [p](double bias2211) {
    return [=](int k, double s, double h) {
      const double inner = 1.0 + 0.02 * std::pow(s, p);
      if (k == 2) return (2.0 + bias2211) * inner;
      return (1.0 + Own(k)) * (inner + 0.2 * h * h + 0.5 * h * h * h);
    };
  };
  // A1122H's own error: that of A1111H, whose values are those of A1122H halved.
  RefinementStudy plain(cell, 1e-3);
  RunStudy(plain, law(0.0), 30, true);
  const double ownError = 2.0 * plain.Estimate()[0].error;
  ASSERT_GT(ownError, 1e-6);
  // A bias of half that error: the two estimates agree within their errors.
  RefinementStudy biased(cell, 1e-3);
  RunStudy(biased, law(0.5 * ownError), 30, true);
  const ConstantEstimate a = biased.Estimate()[1], b = biased.Estimate()[2];
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.error, b.error);
  EXPECT_LE(std::fabs(a.value - 2.0), a.error);
  EXPECT_LE(std::fabs(b.value - 2.0), b.error);
  // Limits a whole unit apart while each error is a small fraction of it: one of the two
  // estimates must be wrong (the limits are equal in truth), so the shared error reaches
  // A2211H's value, and the study does not claim convergence.
  RefinementStudy apart(cell, 1e-3);
  RunStudy(apart, law(1.0), 30, true);
  // The study refines on without converging; its estimate once every part is known.
  for (int more = 0; more < 4 && !std::isfinite(apart.Estimate()[1].error); ++more) RunStudy(apart, law(1.0), 1, true);
  const ConstantEstimate a1 = apart.Estimate()[1], b1 = apart.Estimate()[2];
  ASSERT_TRUE(std::isfinite(a1.error));
  EXPECT_NEAR(a1.value, 2.0, 1e-3);
  EXPECT_EQ(b1.value, a1.value);
  EXPECT_GE(a1.error, 0.999);
  EXPECT_LE(std::fabs(b1.value - 3.0), b1.error);
  EXPECT_FALSE(apart.Converged());
}

// Values read to five digits whose estimated error is of the printing's size are marked.
TEST(RefinementStudy, ErrorsAtThePrintingAreMarked) {
  LayeredCell cell = P2();
  cell.unilateral = false;
  RefinementStudy study(cell, 1e-3);
  const double exact[kConstantCount] = {24.5, 9.3, 9.3, 25.2, 6.1, 20.9, 21.6, 0.37, 6.1};
  RunStudy(study, [&](int k, double, double) { return exact[k]; });
  for (const ConstantEstimate& e : study.Estimate()) {
    EXPECT_TRUE(e.atPrinting);
    EXPECT_GT(e.relResolution, 0.0);
    EXPECT_LE(e.relError, kPrintingFloor * e.relResolution);
  }
}

// The mesh run ahead on the other core: on a unilateral cell the meshes every study
// computes come in the order Next() asks for them, then finer innermost elements, each
// one the study asks for once the one before it is recorded while the inner share of the
// error leads; a layered cell gets its second mesh ahead and nothing beyond. A guess is
// never a mesh already recorded or the one being run.
TEST(RefinementStudy, MeshLikelyAfterTheNextIsTheOneTheStudyAsksFor) {
  {
    LayeredCell cell = P2();
    cell.unilateral = false;
    RefinementStudy study(cell, 1e-3);
    EXPECT_EQ(study.LikelyAfter({0, 0}), (StudyMesh{1, 0}));
    study.Record({{0, 0}, Full([](int k) { return 1.0 + k; })});
    EXPECT_FALSE(study.LikelyAfter({1, 0}).has_value());
  }
  RefinementStudy study(P1(), 1e-6);
  const double p = study.Order();
  // Inner terms that dominate, one of an order the study does not know: it keeps
  // refining the innermost element.
  auto law = [&](int k, double s, double h) {
    return (1.0 + Own(k)) * (1.0 + 0.8 * std::pow(s, p) + 0.3 * std::pow(s, 1.5 * p) + 0.01 * h * h);
  };
  int matched = 0, innerGuesses = 0, asked = 0;
  std::optional<StudyMesh> guess;
  for (int count = 0; count < 12; ++count) {
    const std::optional<StudyMesh> next = study.Next();
    if (!next) break;
    ++asked;
    if (guess && *guess == *next) ++matched;
    guess = study.LikelyAfter(*next);
    if (guess) {
      EXPECT_FALSE(*guess == *next);
      for (const StudyLevel& level : study.Levels()) EXPECT_FALSE(level.mesh == *guess);
      innerGuesses += guess->inner < 0;
    }
    const double s = study.InnermostOf(*next), h = study.BaseSizeOf(*next);
    study.Record({*next, Full([&](int k) { return law(k, s, h); })});
  }
  // The six meshes every unilateral study computes, then finer innermost elements on the
  // inner outer mesh (the 1.5 p term keeps the inner share the larger): every mesh after
  // the first was the one guessed.
  EXPECT_EQ(study.Levels()[6].mesh, (StudyMesh{1, -1}));
  EXPECT_EQ(matched, asked - 1);
  EXPECT_GE(innerGuesses, 4);
}


// An innermost element the study shrinks without end (a term of an order it does not
// know keeps the inner error the larger share) stops at the shortest element the
// program accepts, 1e-13 of the larger cell extent: on a tall cell that is six times the
// floor of its width, and no mesh the study asks for may lie between the two.
TEST(RefinementStudy, InnerLevelsStopWhereTheProgramRefusesTheElement) {
  const LayeredCell tall = Unilateral(0.5, {{1.0, 10, 0.3, 6}, {1.0, 1, 0.3, 6}, {1.0, 5, 0.3, 6}});
  RefinementStudy study(tall, 1e-12);
  const double p = study.Order();
  auto law = [&](int k, double s, double h) {
    return (1.0 + Own(k)) * (1.0 + std::pow(s, 1.37 * p) + 0.1 * h * h);
  };
  int finest = 0;
  for (int count = 0; count < 40; ++count) {
    const std::optional<StudyMesh> next = study.Next();
    // (The command stops the outer refinement at its node limit.)
    if (!next || next->outer > 3) break;
    EXPECT_EQ(CheckLayeredCell(study.CellOf(*next)), "") << "inner level " << next->inner;
    finest = std::min(finest, next->inner);
    const double s = study.InnermostOf(*next), h = study.BaseSizeOf(*next);
    study.Record({*next, Full([&](int k) { return law(k, s, h); })});
  }
  // It did go down to the floor: the next inner level would be below it.
  EXPECT_LT(study.InnermostOf({0, finest - 1}), 1e-13 * 3.0);
}

}  // namespace
}  // namespace bemhom
