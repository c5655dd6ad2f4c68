/*
 * Shifts the frequencies of one band of a signal by a set number of hertz and passes the bands
 * below and above it unshifted. Cascaded biquads split each channel into a low band (below the
 * crossover), a mid band (crossover up to topSplitHz) and a top band. The mid band feeds two
 * all-pass chains 90 degrees apart; a quadrature oscillator rotates their outputs, and the pair is
 * run once more. Low plus top go through two lead and two lag chains, the same two-deep chains the
 * shifted band takes. process() sets the shift and gain targets and redesigns the split filters
 * when the crossover changed, then runs a scalar loop for one channel or processPair for two,
 * which gives the same numbers; prepare() sets the rate and the 10 ms ramps and forces a redesign
 * on the next block.
 */
#include "dsp/modules/FreqShift/FreqShift.h"

#include "dsp/filters/FilterFrequency.h"
#include "dsp/lanes/Float4.h"
#include "dsp/JuceCompat.h"

#include <cmath>

namespace cmz::dsp
{
namespace
{
// Two all-pass chains whose phases differ by 90 degrees over the audio band (at 48 kHz within
// 0.01 degree from 50 Hz to 20 kHz); the lead chain is ahead.
constexpr std::array<double, FreqShift::leadSections> leadCoefficients{
    0.99921321083710768,  0.99543897503819656,  0.98877801487203731,  0.94673639887332384, 0.97519866359415974,
    0.88777671407011238,  0.77099054984513649,  0.56052343908550439,  0.23962772874611646, -0.14435669945834662,
    -0.49473454022472285, -0.75597753653914912, -0.95269150973151562,
};

// Each value is the coefficient a of one first-order section, applied in array order. The
// difference lead minus lag, for both the shifted band and the doubled dry chains, depends on the
// two arrays staying 90 degrees apart, so neither can be changed alone.
constexpr std::array<double, FreqShift::lagSections> lagCoefficients{
    0.96357110364219878,  0.99751799381245576,  0.99266215495668753,  0.98322265214572091,
    0.92246987664554148,  0.83881062022318897,  0.67952051584382678,  0.41279042843020108,
    0.049683928887788137, -0.32918100456855026, -0.63657994703262666, -0.85851172273113707,
};

// Upper edge of the shifted band; audio above it bypasses the shift. designSplitFilter lowers it
// to 0.49 of the rate when needed, e.g. 15680 Hz at 32 kHz.
constexpr float topSplitHz = 18000.0f;
// Crossover used when crossoverHz is zero, negative or NaN; audio below the crossover bypasses the
// shift.
constexpr float defaultCrossoverHz = 250.0f;
constexpr double twoPi = 6.283185307179586476925286766559;

// First-order all-pass sections y = a x - x[n-1] + a y[n-1] in cascade. The terms that do not depend on
// this sample's input are summed first, which shortens the chain of dependent operations through the cascade.
template <int Sections>
inline double runChain(double x, const std::array<double, Sections>& a,
                       FreqShift::AllpassChainState<Sections>& s) noexcept
{
    for (size_t i = 0; i < static_cast<size_t>(Sections); ++i)
    {
        // The section's transfer is (a - z^-1)/(1 - a z^-1), which has unit magnitude at every
        // frequency, so only the phase changes; every coefficient in both arrays has |a| < 1.
        const double y = a[i] * x + (a[i] * s.y1[i] - s.x1[i]);
        // The input here is the previous section's output, so after each sample x1[i] equals y1[i
        // - 1] for i > 0; ChainLanes relies on this.
        s.x1[i] = x;
        s.y1[i] = y;
        x = y;
    }
    return x;
}

template <int Sections>
inline float chainToFloat(float x, const std::array<double, Sections>& a,
                          FreqShift::AllpassChainState<Sections>& s) noexcept
{
    // The whole cascade runs in double; only its final output is rounded to float.
    return static_cast<float>(runChain<Sections>(static_cast<double>(x), a, s));
}

// Two doubles worked on together, one channel each; every operation is the correctly rounded IEEE one of
// each lane, so a lane gives the numbers of the scalar code.
struct Double2
{
#if CMZ_FLOAT4_SSE2
    // The first (low) lane is the left channel, the second the right.
    __m128d v;
    Double2() noexcept : v(_mm_setzero_pd()) {}
    explicit Double2(__m128d x) noexcept : v(x) {}
    Double2(double x) noexcept : v(_mm_set1_pd(x)) {} // NOLINT: broadcasting reads naturally
    Double2(double a, double b) noexcept : v(_mm_setr_pd(a, b)) {}
    double first() const noexcept
    {
        return _mm_cvtsd_f64(v);
    }
    double second() const noexcept
    {
        return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    }
    friend Double2 operator+(Double2 a, Double2 b) noexcept
    {
        return Double2(_mm_add_pd(a.v, b.v));
    }
    friend Double2 operator-(Double2 a, Double2 b) noexcept
    {
        return Double2(_mm_sub_pd(a.v, b.v));
    }
    friend Double2 operator*(Double2 a, Double2 b) noexcept
    {
        return Double2(_mm_mul_pd(a.v, b.v));
    }
    // Each lane rounded to float and back, as a float stage between two double ones does.
    Double2 viaFloat() const noexcept
    {
        return Double2(_mm_cvtps_pd(_mm_cvtpd_ps(v)));
    }
#else
    // Without SSE2, the same two lanes are held in plain doubles, with a as the first (left) lane.
    double a = 0.0, b = 0.0;
    Double2() noexcept = default;
    Double2(double x) noexcept : a(x), b(x) {} // NOLINT: broadcasting reads naturally
    Double2(double x, double y) noexcept : a(x), b(y) {}
    double first() const noexcept
    {
        return a;
    }
    double second() const noexcept
    {
        return b;
    }
    friend Double2 operator+(Double2 x, Double2 y) noexcept
    {
        return {x.a + y.a, x.b + y.b};
    }
    friend Double2 operator-(Double2 x, Double2 y) noexcept
    {
        return {x.a - y.a, x.b - y.b};
    }
    friend Double2 operator*(Double2 x, Double2 y) noexcept
    {
        return {x.a * y.a, x.b * y.b};
    }
    Double2 viaFloat() const noexcept
    {
        return {static_cast<double>(static_cast<float>(a)), static_cast<double>(static_cast<float>(b))};
    }
#endif
};

// The paired states of a chain, held in the pair's local arrays during a block. A section's previous input is
// the previous output of the section before it, so only the first section keeps its own.
template <int Sections> struct ChainLanes
{
    // The first section's x[n-1]; every later section takes its x[n-1] from y1 of the section
    // before.
    Double2 firstInput;
    std::array<Double2, Sections> y1;

    void load(const FreqShift::AllpassChainState<Sections>& l, const FreqShift::AllpassChainState<Sections>& r) noexcept
    {
        firstInput = Double2(l.x1[0], r.x1[0]);
        for (size_t i = 0; i < static_cast<size_t>(Sections); ++i)
            y1[i] = Double2(l.y1[i], r.y1[i]);
    }

    void store(FreqShift::AllpassChainState<Sections>& l, FreqShift::AllpassChainState<Sections>& r) const noexcept
    {
        for (size_t i = 0; i < static_cast<size_t>(Sections); ++i)
        {
            // Rebuilds the x1 arrays the scalar runChain reads, so a later mono block continues
            // from the state the pair path left.
            const Double2 x1 = i == 0 ? firstInput : y1[i - 1];
            l.x1[i] = x1.first();
            r.x1[i] = x1.second();
            l.y1[i] = y1[i].first();
            r.y1[i] = y1[i].second();
        }
    }

    // runChain, lane by lane; the result rounded to float (and held as double again).
    Double2 run(Double2 x, const std::array<double, Sections>& a) noexcept
    {
        Double2 previousInput = firstInput;
        firstInput = x;
        for (size_t i = 0; i < static_cast<size_t>(Sections); ++i)
        {
            const Double2 ai(a[i]);
            const Double2 y = ai * x + (ai * y1[i] - previousInput);
            // The old y1[i] is the next section's x[n-1], so it is saved before being overwritten.
            previousInput = y1[i];
            y1[i] = y;
            x = y;
        }
        // Rounding here matches chainToFloat, so the next stage sees the same float value as on
        // the mono path.
        return x.viaFloat();
    }
};

struct SplitLanes
{
    // z[pass] holds the two transposed-direct-form delays of one pass for both lanes, laid out
    // like SplitFilterState.
    std::array<std::array<Double2, 2>, 4> z;

    void load(const FreqShift::SplitFilterState& l, const FreqShift::SplitFilterState& r) noexcept
    {
        for (size_t p = 0; p < 4; ++p)
            for (size_t k = 0; k < 2; ++k)
                z[p][k] = Double2(l.z[p][k], r.z[p][k]);
    }

    void store(FreqShift::SplitFilterState& l, FreqShift::SplitFilterState& r) const noexcept
    {
        for (size_t p = 0; p < 4; ++p)
            for (size_t k = 0; k < 2; ++k)
            {
                l.z[p][k] = z[p][k].first();
                r.z[p][k] = z[p][k].second();
            }
    }

    // runSplitFilter, lane by lane; the result rounded to float (and held as double again).
    Double2 run(Double2 x, const FreqShift::SplitFilter& filter) noexcept
    {
        for (size_t pass = 0; pass < 4; ++pass)
        {
            // Passes use sections 0, 1, 0, 1, as runSplitFilter does.
            const auto& q = filter.sections[pass & 1];
            auto& s = z[pass];
            const Double2 y = Double2(q.b0) * x + s[0];
            s[0] = Double2(q.b1) * x - Double2(q.a1) * y + s[1];
            s[1] = Double2(q.b2) * x - Double2(q.a2) * y;
            x = y;
        }
        return x.viaFloat();
    }
};
} // namespace

FreqShift::FreqShift()
{
    clearHilbertState(hilbert[0]);
    clearHilbertState(hilbert[1]);
}

void FreqShift::clearHilbertState(HilbertState& state) noexcept
{
    state = HilbertState{};
}

void FreqShift::designSplitFilter(double rate, float cutoffHz, bool highPass, SplitFilter& filter) noexcept
{
    rate = usableSampleRate(rate, 48000.0);

    double f = static_cast<double>(cutoffHz);
    // The cutoff is kept within 10 Hz and 0.49 times the rate; at 48 kHz the ceiling is 23520 Hz,
    // so topSplitHz passes unchanged.
    const double top = 0.49 * rate;
    if (!(f >= 10.0)) // also catches NaN
        f = 10.0;
    else if (f > top)
        f = top;

    const double w = twoPi * f / rate;
    const double c = std::cos(w);
    const double s = std::sin(w);
    // alpha = sin(w) / (2Q) with Q of about 0.541 and 1.307, the two section Qs of a fourth-order
    // Butterworth filter; runSplitFilter applies each section twice, squaring that response.
    const double alphas[2] = {s / 1.082392200292394, s / 2.6131259297527532};

    for (size_t i = 0; i < 2; ++i)
    {
        // All coefficients are divided by a0, so the per-sample code needs no a0 term.
        const double a0 = 1.0 + alphas[i];
        auto& q = filter.sections[i];
        if (highPass)
        {
            // High pass: b0 + b1 + b2 = 0, so the gain at DC is zero.
            q.b0 = (1.0 + c) * 0.5 / a0;
            q.b1 = -(1.0 + c) / a0;
        }
        else
        {
            // Low pass: b0 - b1 + b2 = 0, so the gain at half the rate is zero.
            q.b0 = (1.0 - c) * 0.5 / a0;
            q.b1 = (1.0 - c) / a0;
        }
        q.b2 = q.b0;
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alphas[i]) / a0;
    }
}

// Applies the two-section filter twice in transposed direct form II, each pass keeping its own two
// delays in state.z[pass]; the input and output are float and the arithmetic is double.
float FreqShift::runSplitFilter(float input, const SplitFilter& filter, SplitFilterState& state) noexcept
{
    double x = static_cast<double>(input);
    for (size_t pass = 0; pass < 4; ++pass)
    {
        const auto& q = filter.sections[pass & 1];
        auto& z = state.z[pass];
        const double y = q.b0 * x + z[0];
        z[0] = q.b1 * x - q.a1 * y + z[1];
        z[1] = q.b2 * x - q.a2 * y;
        x = y;
    }
    return static_cast<float>(x);
}

void FreqShift::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = usableSampleRate(spec.sampleRate, 48000.0);
    // Shift and gain glide toward each block's target over 10 ms instead of jumping.
    shiftRamp.reset(sampleRate, 0.01);
    gainRamp.reset(sampleRate, 0.01);
    // No positive crossover is within 0.0001 Hz of -1, so the next process() redesigns all four
    // split filters for the new rate.
    designedCrossoverHz = -1.0f;
    reset();
}

void FreqShift::reset()
{
    // Clears the filter delays and oscillator phases of both channels; the ramps and the designed
    // coefficients are left as they are.
    clearHilbertState(hilbert[0]);
    clearHilbertState(hilbert[1]);
}

void FreqShift::process(juce::AudioBuffer<float>& buffer)
{
    // Only the first two channels are processed; any further channel is left as it came.
    const int numChannels = juce::jmin(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 1 || numSamples < 1)
        return;

    // A NaN or negative knob falls back to 64, which lies inside the dead zone, so the block is
    // returned untouched, with no state or ramp advanced.
    const float knob = (std::isnan(shiftControl) || shiftControl < 0.0f) ? 64.0f : shiftControl;
    const float cross = (crossoverHz > 0.0f) ? crossoverHz : defaultCrossoverHz; // NaN fails the test too

    // The dead zone around the centre switches the module off entirely.
    if (knob >= 63.5f && knob < 64.5f)
        return;

    // Redesign happens only when the crossover moved by more than 0.0001 Hz; the topSplitHz
    // filters are redesigned along with it, since prepare() also forces this branch.
    if (std::abs(cross - designedCrossoverHz) > 0.0001f)
    {
        designSplitFilter(sampleRate, cross, false, crossoverLowPass);
        designSplitFilter(sampleRate, cross, true, crossoverHighPass);
        designSplitFilter(sampleRate, topSplitHz, false, topLowPass);
        designSplitFilter(sampleRate, topSplitHz, true, topHighPass);
        designedCrossoverHz = cross;
    }

    float shift;
    if (useShiftHz)
    {
        // shiftHz is used directly, but the dead-zone test above still reads the knob.
        shift = shiftHz;
    }
    else
    {
        // Cubic curve around 63.5: knob 127 gives p = 1 and +1000 Hz, 0 gives -1000 Hz, and 96
        // gives p of about 0.512 and about +134 Hz.
        const float p = 2.0f * knob / 127.0f - 1.0f;
        shift = 1000.0f * p * p * p;
    }

    // A shift that is not a number means no shift; beyond half the rate the oscillator would alias.
    const float limit = static_cast<float>(0.5 * sampleRate);
    // At 48 kHz, for example, the shift is held within ±24000 Hz.
    shift = std::isnan(shift) ? 0.0f : juce::jlimit(-limit, limit, shift);

    cmz::compat::setTargetValue(shiftRamp, shift);
    // Gain drops 0.001 dB per hertz of upward shift: +1000 Hz gives 10^(-0.05), about 0.891, and
    // -1000 Hz gives about 1.122.
    cmz::compat::setTargetValue(gainRamp, std::pow(10.0f, -0.001f * shift / 20.0f));

    if (resetPhase)
    {
        // A phase that is not finite restarts at 0; one far outside a turn is folded back into it.
        double phase = std::isfinite(phaseReset) ? phaseReset : 0.0;
        // std::fmod keeps the sign, so the phase lands in (-2 pi, 2 pi); the per-sample wrap then
        // adds or subtracts one turn at a time.
        if (std::abs(phase) >= twoPi)
            phase = std::fmod(phase, twoPi);
        // Only the processed channels get the new phase; in a mono block the second channel's
        // phase is left as it was.
        for (int ch = 0; ch < numChannels; ++ch)
            hilbert[static_cast<size_t>(ch)].phase = phase;
    }

    float* channels[2] = {buffer.getWritePointer(0), numChannels > 1 ? buffer.getWritePointer(1) : nullptr};
    // Radians per sample for each hertz of shift; at 48 kHz a 1000 Hz shift advances about 0.131
    // rad per sample.
    const double radiansPerHz = twoPi / sampleRate;

    // Stereo goes through processPair, which gives, channel by channel, the numbers of the loop
    // below.
    if (numChannels == 2)
    {
        processPair(channels[0], channels[1], numSamples, radiansPerHz);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The ramps advance once per sample, not once per channel.
        const float sh = shiftRamp.getNextValue();
        const float g = gainRamp.getNextValue();
        const double phaseStep = static_cast<double>(sh) * radiansPerHz;
        double lastPhase = 0.0, cs = 1.0, sn = 0.0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& st = hilbert[static_cast<size_t>(ch)];
            float* data = channels[ch];
            const float x = data[i];

            // Low is below the crossover and top is above topSplitHz; mid is high-passed at the
            // crossover, then low-passed at topSplitHz, and only mid is shifted.
            const float low = runSplitFilter(x, crossoverLowPass, st.crossoverLowPass);
            const float top = runSplitFilter(x, topHighPass, st.topHighPass);
            const float mid =
                runSplitFilter(runSplitFilter(x, crossoverHighPass, st.crossoverHighPass), topLowPass, st.topLowPass);

            // in and quad carry the mid band with a 90-degree phase difference between them.
            const float in = chainToFloat<leadSections>(mid, leadCoefficients, st.splitLead);
            const float quad = chainToFloat<lagSections>(mid, lagCoefficients, st.splitLag);

            double phase = st.phase + phaseStep;
            if (phase >= twoPi)
                phase -= twoPi;
            else if (phase < 0.0)
                phase += twoPi;
            st.phase = phase;
            // Both channels' oscillators usually run in step; then one evaluation serves both.
            if (ch == 0 || phase != lastPhase)
            {
                lastPhase = phase;
                cs = std::cos(phase);
                sn = std::sin(phase);
            }

            // For a mid-band sine, u and v are the cosine and sine of that sine rotated by the
            // oscillator phase, i.e. moved by the shift frequency.
            const float u = static_cast<float>(in * cs - quad * sn);
            const float v = static_cast<float>(in * sn + quad * cs);

            // The lead chain stays 90 degrees ahead of the lag chain, which cancels v's quarter
            // turn, so for a sine the difference is twice the shifted tone and 0.5 restores unity
            // before the gain.
            const float shifted = (chainToFloat<leadSections>(u, leadCoefficients, st.shiftedLead) -
                                   chainToFloat<lagSections>(v, lagCoefficients, st.shiftedLag)) *
                                  0.5f * g;

            // Two lead chains run 180 degrees ahead of two lag chains, so dryLead minus dryLag is
            // twice the all-passed low plus top, and the 0.5 below halves it back.
            const float d = low + top;
            const float dryLead = chainToFloat<leadSections>(
                chainToFloat<leadSections>(d, leadCoefficients, st.dryLeadFirst), leadCoefficients, st.dryLeadSecond);
            const float dryLag = chainToFloat<lagSections>(
                chainToFloat<lagSections>(d, lagCoefficients, st.dryLagFirst), lagCoefficients, st.dryLagSecond);
            const float dry = (dryLead - dryLag) * 0.5f;

            data[i] = shifted + dry;
        }
    }
}

// Both channels in the lanes of one register pair, sample by sample the arithmetic of the loop in process():
// the double stages in double lanes, every float rounding where the channel loop rounds, the float stages
// per channel.
void FreqShift::processPair(float* left, float* right, int numSamples, double radiansPerHz) noexcept
{
    // Every state is copied into lane pairs before the loop and written back after it, so the
    // per-sample work touches only locals.
    auto& l = hilbert[0];
    auto& r = hilbert[1];
    SplitLanes lowPass, highPass, topLow, topHigh;
    lowPass.load(l.crossoverLowPass, r.crossoverLowPass);
    highPass.load(l.crossoverHighPass, r.crossoverHighPass);
    topLow.load(l.topLowPass, r.topLowPass);
    topHigh.load(l.topHighPass, r.topHighPass);
    ChainLanes<leadSections> splitLead, shiftedLead, dryLeadFirst, dryLeadSecond;
    ChainLanes<lagSections> splitLag, shiftedLag, dryLagFirst, dryLagSecond;
    splitLead.load(l.splitLead, r.splitLead);
    splitLag.load(l.splitLag, r.splitLag);
    shiftedLead.load(l.shiftedLead, r.shiftedLead);
    shiftedLag.load(l.shiftedLag, r.shiftedLag);
    dryLeadFirst.load(l.dryLeadFirst, r.dryLeadFirst);
    dryLeadSecond.load(l.dryLeadSecond, r.dryLeadSecond);
    dryLagFirst.load(l.dryLagFirst, r.dryLagFirst);
    dryLagSecond.load(l.dryLagSecond, r.dryLagSecond);
    double phaseL = l.phase, phaseR = r.phase;

    const auto wrap = [](double phase) noexcept
    {
        if (phase >= twoPi)
            phase -= twoPi;
        else if (phase < 0.0)
            phase += twoPi;
        return phase;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float sh = shiftRamp.getNextValue();
        const float g = gainRamp.getNextValue();
        const double phaseStep = static_cast<double>(sh) * radiansPerHz;
        const Double2 x(static_cast<double>(left[i]), static_cast<double>(right[i]));

        const Double2 low = lowPass.run(x, crossoverLowPass);
        const Double2 top = topHigh.run(x, topHighPass);
        const Double2 mid = topLow.run(highPass.run(x, crossoverHighPass), topLowPass);

        const Double2 in = splitLead.run(mid, leadCoefficients);
        const Double2 quad = splitLag.run(mid, lagCoefficients);

        // Each channel keeps its own phase; inStep lets one cos/sin evaluation serve both lanes
        // whenever the phases are equal, as the ch == 0 test does in process().
        phaseL = wrap(phaseL + phaseStep);
        phaseR = wrap(phaseR + phaseStep);
        const double csL = std::cos(phaseL), snL = std::sin(phaseL);
        const bool inStep = phaseR == phaseL;
        const Double2 cs(csL, inStep ? csL : std::cos(phaseR));
        const Double2 sn(snL, inStep ? snL : std::sin(phaseR));

        // Rounded to float, as the scalar loop's static_cast<float> of u and v is.
        const Double2 u = (in * cs - quad * sn).viaFloat();
        const Double2 v = (in * sn + quad * cs).viaFloat();
        const Double2 lead = shiftedLead.run(u, leadCoefficients);
        const Double2 lag = shiftedLag.run(v, lagCoefficients);

        // The float stages, channel by channel.
        const float dl = static_cast<float>(low.first()) + static_cast<float>(top.first());
        const float dr = static_cast<float>(low.second()) + static_cast<float>(top.second());
        // Low and top are added as floats, in the scalar loop's order, before going back into
        // double lanes.
        const Double2 d(static_cast<double>(dl), static_cast<double>(dr));
        const Double2 dryLead = dryLeadSecond.run(dryLeadFirst.run(d, leadCoefficients), leadCoefficients);
        const Double2 dryLag = dryLagSecond.run(dryLagFirst.run(d, lagCoefficients), lagCoefficients);

        // The final sums use float arithmetic in the scalar loop's order, so each output sample
        // equals what that loop would give for the channel.
        const float shiftedL = (static_cast<float>(lead.first()) - static_cast<float>(lag.first())) * 0.5f * g;
        const float shiftedR = (static_cast<float>(lead.second()) - static_cast<float>(lag.second())) * 0.5f * g;
        const float dryL = (static_cast<float>(dryLead.first()) - static_cast<float>(dryLag.first())) * 0.5f;
        const float dryR = (static_cast<float>(dryLead.second()) - static_cast<float>(dryLag.second())) * 0.5f;
        left[i] = shiftedL + dryL;
        right[i] = shiftedR + dryR;
    }

    // Writing the lanes back lets the next block, stereo or mono, continue from the same state.
    lowPass.store(l.crossoverLowPass, r.crossoverLowPass);
    highPass.store(l.crossoverHighPass, r.crossoverHighPass);
    topLow.store(l.topLowPass, r.topLowPass);
    topHigh.store(l.topHighPass, r.topHighPass);
    splitLead.store(l.splitLead, r.splitLead);
    splitLag.store(l.splitLag, r.splitLag);
    shiftedLead.store(l.shiftedLead, r.shiftedLead);
    shiftedLag.store(l.shiftedLag, r.shiftedLag);
    dryLeadFirst.store(l.dryLeadFirst, r.dryLeadFirst);
    dryLeadSecond.store(l.dryLeadSecond, r.dryLeadSecond);
    dryLagFirst.store(l.dryLagFirst, r.dryLagFirst);
    dryLagSecond.store(l.dryLagSecond, r.dryLagSecond);
    l.phase = phaseL;
    r.phase = phaseR;
}
} // namespace cmz::dsp
