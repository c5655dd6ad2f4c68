/*
 * The four-lane form of MultibandGainKernel: run takes it unless wide is set, and the eight-lane
 * entry falls back to it where wide lanes are not built.
 */
#include "dsp/modules/MultibandDynamics/MultibandGainKernel.h"

#include "dsp/lanes/Float4.h"
#include "dsp/modules/MultibandDynamics/MultibandGainLanes.h"

namespace cmz::dsp
{
void MultibandGainKernel::runFour(const float* signal, float* level, float* wet, float* dry, int m,
                                  bool withDry) const noexcept
{
    MultibandGainLanes<Float4>::run(*this, signal, level, wet, dry, m, withDry);
}
} // namespace cmz::dsp
