/*
 * Turns the newest frame of the analysis ring into smoothed display levels. The constructor builds
 * the window, twiddles and bit-reversal table once, and update rebuilds the per-bin tables when
 * the sample rate changes. Each frame then goes through transformToMagnitudes, peak-picking into
 * binPower and smoothBins, after which moveLevels eases levels toward the result. Without a new
 * frame the levels only decay; while inactive they are cleared once.
 */
#include "controls/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

SpectrumAnalyser::SpectrumAnalyser()
{
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < fftSize; ++i)
        window[size_t(i)] = static_cast<float>(0.5 - 0.5 * std::cos(twoPi * i / (fftSize - 1)));
    for (int k = 0; k < fftSize / 2; ++k)
        twiddles[size_t(k)] = std::polar(1.0f, static_cast<float>(-twoPi * k / fftSize));
    // Eleven bits index the 2048 packed complex samples of the half-size transform.
    constexpr int bits = fftOrder - 1;
    for (int n = 0; n < half; ++n)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((n >> b) & 1) << (bits - 1 - b);
        bitReversed[size_t(n)] = r;
    }
    for (int m = 1; m < half; m *= 2)
        for (int k = 0; k < m; ++k)
        {
            // The span-2m stage uses exp(-i pi k / m) for k < m, stored from offset m - 1. The m =
            // 1 entry is 1, which transformPacked's first stage leaves out.
            const double angle = -twoPi * 0.5 * k / m;
            stageTwiddleRe[size_t(m - 1 + k)] = static_cast<float>(std::cos(angle));
            stageTwiddleIm[size_t(m - 1 + k)] = static_cast<float>(std::sin(angle));
        }
    levels.fill(floorDb);
}

void SpectrumAnalyser::clear()
{
    levels.fill(floorDb);
    hasData = false;
}

void SpectrumAnalyser::buildBinTables(double rate)
{
    // Display bins step by a factor of 1000^(1/191) from 20 Hz to 20 kHz. halfBin is half that
    // step, so each display bin gathers the FFT bins from f / halfBin to f * halfBin.
    const double halfBin = std::pow(1000.0, 0.5 / (numBins - 1));
    const double perHz = fftSize / rate;
    for (int i = 0; i < numBins; ++i)
    {
        const auto n = size_t(i);
        const double f = 20.0 * std::pow(1000.0, double(i) / (numBins - 1));
        binFreq[n] = float(f);
        // The tilt is 0 dB at 1 kHz, about -25.4 dB at 20 Hz and +19.4 dB at 20 kHz.
        binTilt[n] = 4.5f * std::log2(float(f) / 1000.0f);
        const double position = f * perHz;
        if (position >= fftSize / 2)
        {
            // Bins at or above Nyquist get centre -1 and an empty range, which analyseFrame reads
            // as zero power.
            binCentre[n] = -1;
            binLow[n] = 0;
            binHigh[n] = -1;
            binFrac[n] = 0.0f;
            continue;
        }
        binLow[n] = std::max(int(std::ceil(f / halfBin * perHz)), 0);
        binHigh[n] = std::min(int(std::floor(f * halfBin * perHz)), fftSize / 2 - 1);
        // At 48 kHz perHz is 4096 / 48000, so 1 kHz lands at 85.33: centre 85, fraction 0.33. Low
        // bins can get an empty range (low above high), leaving only the interpolated value.
        binCentre[n] = std::clamp(int(std::floor(position)), 0, fftSize / 2 - 1);
        binFrac[n] = std::clamp(float(position - std::floor(position)), 0.0f, 1.0f);
    }
}

void SpectrumAnalyser::transformPacked()
{
    float* re = packedRe.data();
    float* im = packedIm.data();
    // Spans of 2: no twiddle.
    for (int i = 0; i < half; i += 2)
    {
        const float ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
        re[i] = ar + br;
        im[i] = ai + bi;
        re[i + 1] = ar - br;
        im[i + 1] = ai - bi;
    }
    // Each later stage joins pairs of span m into span 2m in place, with butterflies a ± w·b.
    for (int m = 2; m < half; m *= 2)
    {
        const float* wr = stageTwiddleRe.data() + (m - 1);
        const float* wi = stageTwiddleIm.data() + (m - 1);
        for (int start = 0; start < half; start += 2 * m)
        {
            float* ar = re + start;
            float* ai = im + start;
            float* br = ar + m;
            float* bi = ai + m;
            for (int k = 0; k < m; ++k)
            {
                const float tr = wr[k] * br[k] - wi[k] * bi[k];
                const float ti = wr[k] * bi[k] + wi[k] * br[k];
                br[k] = ar[k] - tr;
                bi[k] = ai[k] - ti;
                ar[k] += tr;
                ai[k] += ti;
            }
        }
    }
}

void SpectrumAnalyser::transformToMagnitudes()
{
    for (int n = 0; n < half; ++n)
    {
        const auto to = size_t(bitReversed[size_t(n)]);
        // Even samples become real parts and odd ones imaginary parts, placed at bit-reversed
        // positions as transformPacked needs. All input is read here, before fftData is
        // overwritten below.
        packedRe[to] = fftData[size_t(2 * n)] * window[size_t(2 * n)];
        packedIm[to] = fftData[size_t(2 * n + 1)] * window[size_t(2 * n + 1)];
    }
    transformPacked();

    // With Z the transform of the packed samples, the even samples' transform is (Z[k] + conj Z[half - k]) / 2
    // and the odd ones' (Z[k] - conj Z[half - k]) / 2i; bin k of the whole is even + twiddle^k odd.
    for (int k = 0; k <= half; ++k)
    {
        // k = half wraps both indices to 0 and uses twiddle -1, giving the Nyquist bin, so half +
        // 1 magnitudes come out.
        const auto i = size_t(k % half), j = size_t((half - k) % half);
        const float aRe = packedRe[i], aIm = packedIm[i], bRe = packedRe[j], bIm = packedIm[j];
        // even = (a + conj b) / 2, odd = (a - conj b) / 2i, written out: complex products in a build without
        // fast maths go through a library call each.
        const float evenRe = 0.5f * (aRe + bRe), evenIm = 0.5f * (aIm - bIm);
        const float oddRe = 0.5f * (aIm + bIm), oddIm = -0.5f * (aRe - bRe);
        const Complex t = k < half ? twiddles[size_t(k)] : Complex(-1.0f, 0.0f);
        const float re = evenRe + t.real() * oddRe - t.imag() * oddIm;
        const float im = evenIm + t.real() * oddIm + t.imag() * oddRe;
        fftData[size_t(k)] = std::sqrt(re * re + im * im);
    }
    std::fill(fftData.begin() + half + 1, fftData.end(), 0.0f);
}

void SpectrumAnalyser::analyseFrame()
{
    // Exact silence, which hosts feed while their transport stands still, has no spectrum to transform.
    if (std::all_of(fftData.begin(), fftData.begin() + fftSize, [](float x) { return x == 0.0f; }))
    {
        // Every bin gets zero power, and smoothing is skipped since it would leave zeros anyway.
        std::fill(binPower.begin(), binPower.end(), 0.0f);
        return;
    }
    transformToMagnitudes();

    const float* m = fftData.data();
    for (int i = 0; i < numBins; ++i)
    {
        const auto n = size_t(i);
        float v = 0.0f;
        if (binCentre[n] >= 0)
        {
            const int c = binCentre[n];
            // Takes the larger of the magnitude interpolated at the exact frequency and the peak
            // in the bin's range, so narrow tones between bins still show.
            v = m[c] + (m[std::min(c + 1, fftSize / 2)] - m[c]) * binFrac[n];
            for (int j = binLow[n]; j <= binHigh[n]; ++j)
                v = std::max(v, m[j]);
        }
        const float scaled = v * (1.0f / 1024.0f);
        binPower[n] = scaled * scaled;
    }
    smoothBins();
}

void SpectrumAnalyser::smoothBins()
{
    // Works on a copy so each bin reads its neighbours' unsmoothed values. The end bins reuse
    // themselves, so bin 0 becomes (3·p0 + p1) / 4.
    smoothingCopy = binPower;
    const auto& p = smoothingCopy;
    for (int i = 0; i < numBins; ++i)
    {
        const float before = p[size_t(std::max(i - 1, 0))];
        const float after = p[size_t(std::min(i + 1, numBins - 1))];
        binPower[size_t(i)] = (before + 2.0f * p[size_t(i)] + after) * 0.25f;
    }
}

bool SpectrumAnalyser::moveLevels(float dtSeconds)
{
    // At a 60 Hz tick (dt about 0.0167 s), a is about 0.72, so a rising level closes 28% of the
    // gap and a falling one drops 0.7 dB. Steps longer than 0.25 s count as 0.25 s.
    const float dt = std::clamp(dtSeconds, 0.0f, maximumStepSeconds);
    const float fall = dt * fallDbPerSecond;
    const float a = std::exp(-dt / riseSeconds);
    bool moved = false;
    for (int i = 0; i < numBins; ++i)
    {
        const auto n = size_t(i);
        const float target =
            std::clamp(10.0f * std::log10(std::max(binPower[n], 1.0e-20f)) + binTilt[n] + offset, floorDb, ceilingDb);
        const float old = levels[n];
        levels[n] = target > old ? old + (target - old) * (1.0f - a) : std::max(old - fall, target);
        moved = moved || std::abs(levels[n] - old) > 0.25f;
    }
    return moved;
}

bool SpectrumAnalyser::decay(float fall)
{
    bool moved = false;
    for (auto& level : levels)
    {
        // Levels already at the floor are skipped. The result is true only when some level fell by
        // more than 0.25 dB.
        if (level <= floorDb)
            continue;
        const float old = level;
        level = std::max(level - fall, floorDb);
        moved = moved || std::abs(level - old) > 0.25f;
    }
    return moved;
}

bool SpectrumAnalyser::update(AnalysisFifo& fifo, int tap, double newSampleRate, float dtSeconds, bool active)
{
    if (!active)
    {
        if (fifo.selectedTap.load(std::memory_order_relaxed) != AnalysisFifo::none)
            fifo.selectedTap.store(AnalysisFifo::none, std::memory_order_release);
        // Clearing returns true once so the display redraws empty; later inactive ticks return
        // false.
        if (!hasData)
            return false;
        clear();
        return true;
    }

    if (fifo.selectedTap.load(std::memory_order_relaxed) != tap)
        fifo.selectedTap.store(tap, std::memory_order_release);

    // A rate of zero or less falls back to 48 kHz. sampleRate starts at 0, so the first update
    // always builds the bin tables.
    const double rate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    if (rate != sampleRate)
    {
        sampleRate = rate;
        buildBinTables(rate);
    }

    // The ring's own copy drops a frame the writer may have overwritten meanwhile, and gives nothing while
    // fewer than a frame's samples have arrived since the tap was chosen: the display then only decays.
    if (!fifo.copyLatestFrame(fftData.data()))
        return decay(std::clamp(dtSeconds, 0.0f, maximumStepSeconds) * fallDbPerSecond);

    // Marks that there is something to clear when the analyser goes inactive.
    hasData = true;
    analyseFrame();
    return moveLevels(dtSeconds);
}
