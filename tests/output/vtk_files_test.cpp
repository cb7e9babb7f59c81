// Tests of the VTK files of a run (the reading back by VTK itself is vtk_files_test.sh):
// the 17 digits give back every double, a body's boundary is a closed polyline of its
// nodes with the fields per node and the body and material per cell, the internal
// points are vertices, and the collection lists one time step per load case.
#include "studies/plot/vtk_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/fatal.hpp"

namespace bemhom {
namespace {

TEST(VtkNumber, SeventeenDigitsGiveBackTheDouble) {
  const double values[] = {0.0, 1.0 / 3.0, -2.0 / 7.0, 1e-300, 6.02e23, 0.1 + 0.2, std::nextafter(1.0, 2.0),
                           -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  for (double v : values) EXPECT_EQ(std::strtod(VtkNumber(v).c_str(), nullptr), v) << VtkNumber(v);
  EXPECT_EQ(VtkNumber(0.1), "0.10000000000000001");
}

// The text between the opening tag of the DataArray named `name` and its end.
std::string ArrayBody(const std::string& text, const std::string& name) {
  const std::size_t a = text.find("Name=\"" + name + "\"");
  if (a == std::string::npos) return "(no array " + name + ")";
  const std::size_t open = text.find('>', a) + 1;
  std::string body = text.substr(open, text.find("</DataArray>", open) - open);
  std::string words;
  for (char c : body) {
    if (c == '\n' || c == ' ') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// Two bodies: a triangle and a square sharing no points in the file (each body keeps
// its own nodes, so that a jump of the displacement across an interface shows).
PlotModel TwoBodies() {
  PlotModel model;
  model.bodies.push_back({{{0, 0}, {1, 0}, {0, 1}}, {false, false, false}, 30.0, 0.25});
  model.bodies.push_back({{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {false, false, false, false}, 10.0, 0.5});
  return model;
}

CycleResult ResultOf(const PlotModel& model, int cycle) {
  CycleResult r;
  r.cycle = cycle;
  double v = 0.0;
  for (const PlotBody& b : model.bodies) {
    BodyResult body;
    for (std::size_t i = 0; i < b.nodes.size(); ++i) {
      NodeResult n;
      n.u = {v + 0.5, -v - 1};
      n.tPrec = {1.0 / 3.0, 2.0};
      n.tSuc = {-1.5, v};
      v += 1.0;
      body.nodes.push_back(n);
    }
    r.bodies.push_back(body);
  }
  InternalResult q;
  q.x = {1.5, 0.5};
  q.u = {0.25, -0.125};
  q.grad = {{{1, 2}, {3, 4}}};
  q.stress = {{{11, 12}, {21, 22}}};
  q.pressure = -7.0;
  r.bodies[1].internal.push_back(q);
  return r;
}

TEST(BoundaryVtp, ClosedPolylinePerBodyWithTheFieldsAndMaterials) {
  const PlotModel model = TwoBodies();
  const std::string vtp = BoundaryVtp(model, ResultOf(model, 1));
  EXPECT_NE(vtp.find("NumberOfPoints=\"7\" NumberOfVerts=\"0\" NumberOfLines=\"2\""), std::string::npos);
  // Body 1: points 0, 1, 2 and back to 0; body 2: points 3 to 6 and back to 3.
  EXPECT_EQ(ArrayBody(vtp, "connectivity"), "0 1 2 0 3 4 5 6 3");
  EXPECT_EQ(ArrayBody(vtp, "offsets"), "4 9");
  EXPECT_EQ(ArrayBody(vtp, "body"), "1 2");
  EXPECT_EQ(ArrayBody(vtp, "E"), "30 10");
  EXPECT_EQ(ArrayBody(vtp, "nu"), "0.25 0.5");
  EXPECT_EQ(ArrayBody(vtp, "node"), "1 2 3 1 2 3 4");
  EXPECT_EQ(ArrayBody(vtp, "Points"), "0 0 0 1 0 0 0 1 0 1 0 0 2 0 0 2 1 0 1 1 0");
  // 3-vectors with a zero third component, in node order.
  EXPECT_EQ(ArrayBody(vtp, "u").substr(0, 32), "0.5 -1 0 1.5 -2 0 2.5 -3 0 3.5 -");
  EXPECT_EQ(ArrayBody(vtp, "t_prec").substr(0, 26), "0.33333333333333331 2 0 0.");
  EXPECT_EQ(ArrayBody(vtp, "t_suc").substr(0, 16), "-1.5 0 0 -1.5 1 ");
}

TEST(BoundaryVtp, ResultsOfOtherBodiesOrNodesAreRefused) {
  const PlotModel model = TwoBodies();
  CycleResult r = ResultOf(model, 2);
  r.bodies[1].nodes.pop_back();
  EXPECT_THROW(BoundaryVtp(model, r), FatalError);
}

TEST(InternalVtp, VerticesWithTheFieldsAndTheirBody) {
  const PlotModel model = TwoBodies();
  const std::string vtp = InternalVtp(ResultOf(model, 1));
  EXPECT_NE(vtp.find("NumberOfPoints=\"1\" NumberOfVerts=\"1\" NumberOfLines=\"0\""), std::string::npos);
  EXPECT_EQ(ArrayBody(vtp, "u"), "0.25 -0.125 0");
  EXPECT_EQ(ArrayBody(vtp, "grad_u"), "1 2 3 4");
  EXPECT_NE(vtp.find("ComponentName0=\"u1,1\" ComponentName1=\"u1,2\" ComponentName2=\"u2,1\""), std::string::npos);
  EXPECT_EQ(ArrayBody(vtp, "stress"), "11 12 21 22");
  EXPECT_NE(vtp.find("ComponentName0=\"S11\" ComponentName1=\"S12\" ComponentName2=\"S21\" ComponentName3=\"S22\""),
            std::string::npos);
  EXPECT_EQ(ArrayBody(vtp, "pressure"), "-7");
  EXPECT_EQ(ArrayBody(vtp, "body"), "2");
  EXPECT_EQ(ArrayBody(vtp, "Points"), "1.5 0.5 0");
  EXPECT_EQ(ArrayBody(vtp, "connectivity"), "0");
  EXPECT_EQ(ArrayBody(vtp, "offsets"), "1");
}

TEST(VtkFilesOfRun, OneTimeStepPerLoadCaseAndInternalFilesOnlyWithPoints) {
  const PlotModel model = TwoBodies();
  std::vector<CycleResult> cycles = {ResultOf(model, 1), ResultOf(model, 2), ResultOf(model, 3)};
  cycles[1].bodies[1].internal.clear();
  const std::vector<NamedText> files = VtkFilesOfRun(model, "a&b", cycles);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"a&b.pvd", "a&b-cycle1-boundary.vtp", "a&b-cycle1-internal.vtp",
                                             "a&b-cycle2-boundary.vtp", "a&b-cycle3-boundary.vtp",
                                             "a&b-cycle3-internal.vtp"}));
  const std::string& pvd = files.front().second;
  EXPECT_NE(pvd.find("<DataSet timestep=\"1\" part=\"0\" name=\"boundary\" file=\"a&amp;b-cycle1-boundary.vtp\"/>"),
            std::string::npos);
  EXPECT_NE(pvd.find("<DataSet timestep=\"3\" part=\"1\" name=\"internal points\" file=\"a&amp;b-cycle3-internal.vtp\"/>"),
            std::string::npos);
  EXPECT_EQ(pvd.find("cycle2-internal"), std::string::npos);
}

}  // namespace
}  // namespace bemhom
