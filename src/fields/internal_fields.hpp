// Fields at the internal points: displacement, displacement gradient, pressure
// (incompressible bodies) and stress, as boundary integrals of the known boundary
// displacements and tractions against the kernels of the fundamental solution.
#pragma once

namespace bemhom {

// All bodies in load case `cycle` (the console lines name it; the warnings about points
// near the boundary come in the first cycle only); `elapsed` gets the clock readings.
void ComputeInternalFields(int cycle, float& elapsed);
// grad and stress in the order (1,1), (2,1), (1,2), (2,2).
void InternalPointFields(int b, const double x[2], double u[2], double& press, double grad[4],
                         double stress[4]);

// The three boundary integrals at the internal point x of body b (the current material
// set up for b); each adds its integral into its output.
void InternalDisplacement(int b, const double x[2], double u[2]);
void InternalPressure(int b, const double x[2], double& press);
void InternalGradient(int b, const double x[2], double grad[4]);

}  // namespace bemhom
