// Measures how much louder the macros WUMP, FUZZ, WIDE and DISP make the signal and fits the cross terms
// of the macro loudness estimate to it; writes plugin/MacroGainTerms.h.
//
//   cmake -S . -B build -DWUMP_BUILD_TOOLS=ON && cmake --build build -j3 --target measure_macro_gain
//   ./build/scripts/measure_macro_gain --save scripts/macro_gain_measurements.csv --header plugin/MacroGainTerms.h
//   ./build/scripts/measure_macro_gain --load scripts/macro_gain_measurements.csv --header ...   (refit only)
//   ./build/scripts/measure_macro_gain --probe 64/25/22/0 ...   (measured gain against the current estimate)
// --threads N (default 2) and --seconds S (input length, default 3) apply to the measuring runs. The grid
// takes about three minutes on two cores.
//
// Input: the fixed stereo pink noise of macro_gain_signal.h (fixed seeds, 48 kHz, -18 dBFS RMS per channel).
//
// Each setting runs a fresh GainAudioProcessor (48 kHz, blocks of 512, defaults otherwise, "mix" 100,
// "auto_gain" off) over the whole input. The loudness is the K-weighted mean square of both output channels
// from 0.5 s after the reported latency to the end, so ramps and filter start-up stay out. The soft clip is
// off while measuring: the dry level and AUTO GAIN both act before it, so the estimate describes the gain
// of the chain up to there.
//
// Target: the constant term plus the measured gain of a setting relative to all macros at 0. The fit keeps
// the constant and the single-macro terms and the reference values, and keeps the whole grid in -5..21 dB
// (see macro_gain_fit.cpp).
#include "plugin/EstimateMacroGain.h"
#include "plugin/GainAudioProcessor.h"
#include "presets/AppDataFolders.h"
#include "scripts/macro_gain_fit.h"
#include "scripts/macro_gain_signal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace
{
using macroGainSignal::KWeighting;
using macroGainSignal::makeInput;
using macroGainSignal::sampleRate;

constexpr int blockSize = 512;
constexpr double skipSeconds = 0.5;

using Setting = std::array<float, 4>; // wump, buzz, wd_wide, disp

void setPlain(GainAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Construction and parameter writes touch shared preferences and the message queue: one at a time.
std::mutex constructionLock;

// K-weighted mean square of the output (both channels summed) over the measuring window.
double measure(const std::array<std::vector<float>, 2>& input, const Setting& setting)
{
    std::unique_ptr<GainAudioProcessor> p;
    {
        std::lock_guard<std::mutex> lock(constructionLock);
        p = std::make_unique<GainAudioProcessor>();
        const char* ids[] = {"wump", "buzz", "wd_wide", "disp"};
        for (int m = 0; m < 4; ++m)
            setPlain(*p, ids[m], setting[m]);
        setPlain(*p, "mix", 100.0f);
        setPlain(*p, "auto_gain", 0.0f);
        setPlain(*p, "softClip", 0.0f);
    }
    p->setRateAndBufferSizeDetails(sampleRate, blockSize);
    p->prepareToPlay(sampleRate, blockSize);
    const int latency = p->getLatencySamples();
    const int length = int(input[0].size());
    const int first = latency + int(skipSeconds * sampleRate), end = latency + length;

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    KWeighting weighting[2];
    double sum = 0.0;
    for (int start = 0; start < end; start += blockSize)
    {
        const int n = std::min(blockSize, end - start);
        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, start + i < length ? input[ch][start + i] : 0.0f);
        p->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double y = weighting[ch].process(buffer.getSample(ch, i));
                if (start + i >= first)
                    sum += y * y;
            }
    }
    std::lock_guard<std::mutex> lock(constructionLock);
    p.reset();
    return sum / double(end - first);
}

// Both planes of every pair of macros (and so every single-macro line) on a 9-value grid, every setting of
// three or four macros on a 5-value grid, and the default-like reference setting.
std::vector<Setting> makeGrid()
{
    const float plane[] = {0, 16, 32, 48, 64, 80, 96, 112, 127};
    const float cube[] = {0, 32, 64, 96, 127};
    std::set<Setting> settings;
    for (int p = 0; p < 4; ++p)
        for (int q = p + 1; q < 4; ++q)
            for (float x : plane)
                for (float y : plane)
                {
                    Setting s{0, 0, 0, 0};
                    s[p] = x;
                    s[q] = y;
                    settings.insert(s);
                }
    for (float a : cube)
        for (float b : cube)
            for (float c : cube)
                for (float d : cube)
                    settings.insert({a, b, c, d});
    settings.insert({64, 25, 22, 0});
    return {settings.begin(), settings.end()};
}

// Preferences and presets resolve under an empty temporary folder while measuring: the processor starts
// from its parameter defaults and nothing in the home folder is read or written.
struct IsolatedFolders
{
    IsolatedFolders()
    {
        juce::MessageManager::getInstance();
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("measure_macro_gain", "", false);
        root.getChildFile("user").createDirectory();
        root.getChildFile("common").createDirectory();
        AppDataFolders::setOverridesForTesting(root.getChildFile("user"), root.getChildFile("common"));
    }
    ~IsolatedFolders()
    {
        AppDataFolders::clearOverridesForTesting();
        root.deleteRecursively(false);
        juce::MessageManager::deleteInstance();
    }
    juce::File root;
};

// Measured gain against the estimate the library holds now, for single settings.
void probe(const std::vector<Setting>& settings, double seconds)
{
    const auto input = makeInput(int(seconds * sampleRate));
    const double reference = measure(input, {0, 0, 0, 0});
    for (const auto& s : settings)
    {
        const auto began = std::chrono::steady_clock::now();
        const double db = 10.0 * std::log10(measure(input, s) / reference);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("%g/%g/%g/%g: measured %+.3f dB, estimate %+.3f dB (constant %+.3f), %.2f s\n", s[0], s[1], s[2],
                    s[3], db, estimateMacroGain(s[0], s[1], s[2], s[3]), macroGainFit::constantTerm(), took);
    }
}

struct Measured
{
    Setting setting;
    double db; // gain relative to all macros at 0
};

std::vector<Measured> measureGrid(double seconds, int threads)
{
    const auto input = makeInput(int(seconds * sampleRate));
    auto grid = makeGrid();
    std::vector<double> power(grid.size());
    std::atomic<size_t> next{0}, done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back(
            [&]
            {
                for (size_t i; (i = next++) < grid.size();)
                {
                    power[i] = measure(input, grid[i]);
                    if (++done % 50 == 0)
                        std::fprintf(stderr, "%zu / %zu settings\n", done.load(), grid.size());
                }
            });
    for (auto& t : workers)
        t.join();
    const double reference = power[0]; // the grid is sorted, all zeros first
    std::vector<Measured> out;
    // Rounded as the saved table holds them, so a refit from the table gives the same coefficients.
    for (size_t i = 0; i < grid.size(); ++i)
        out.push_back({grid[i], std::round(1.0e6 * 10.0 * std::log10(power[i] / reference)) / 1.0e6});
    return out;
}

void save(const std::vector<Measured>& measured, const std::string& path)
{
    std::ofstream file(path);
    file << "wump,buzz,wd_wide,disp,gain_db\n";
    char line[128];
    for (const auto& m : measured)
    {
        std::snprintf(line, sizeof line, "%g,%g,%g,%g,%.6f\n", m.setting[0], m.setting[1], m.setting[2], m.setting[3],
                      m.db);
        file << line;
    }
}

std::vector<Measured> load(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::vector<Measured> measured;
    while (std::getline(file, line))
    {
        Measured m{};
        if (std::sscanf(line.c_str(), "%f,%f,%f,%f,%lf", &m.setting[0], &m.setting[1], &m.setting[2], &m.setting[3],
                        &m.db) == 5)
            measured.push_back(m);
    }
    return measured;
}

struct Residual
{
    double rms = 0.0, max = 0.0;
    size_t count = 0;
    Setting worst{};
};

// Estimate (with its clamp, as the plug-in applies it) minus target over the settings the filter accepts.
template <typename Filter>
Residual residual(const std::vector<macroGainFit::Sample>& samples, const std::vector<float>& cf, Filter&& accept)
{
    Residual r;
    double sum = 0.0;
    for (const auto& s : samples)
    {
        if (!accept(s))
            continue;
        const double e = std::clamp(macroGainFit::evaluateFloat(cf, s.wump, s.buzz, s.wide, s.disp), -5.0f, 21.0f);
        const double d = std::fabs(e - s.db);
        sum += d * d;
        ++r.count;
        if (d > r.max)
        {
            r.max = d;
            r.worst = {s.wump, s.buzz, s.wide, s.disp};
        }
    }
    r.rms = r.count > 0 ? std::sqrt(sum / double(r.count)) : 0.0;
    return r;
}

int activeMacros(const macroGainFit::Sample& s)
{
    return (s.wump > 0) + (s.buzz > 0) + (s.wide > 0) + (s.disp > 0);
}

std::string describe(const char* what, const Residual& r)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s: RMS %.2f dB, max %.2f dB (at %g/%g/%g/%g), %zu settings", what, r.rms, r.max,
                  r.worst[0], r.worst[1], r.worst[2], r.worst[3], r.count);
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    int threads = 2;
    double seconds = 3.0;
    std::string savePath, loadPath, headerPath;
    std::vector<Setting> probes;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--threads")
            threads = std::max(1, std::atoi(value.c_str()));
        else if (option == "--seconds")
            seconds = std::max(1.0, std::atof(value.c_str()));
        else if (option == "--save")
            savePath = value;
        else if (option == "--load")
            loadPath = value;
        else if (option == "--header")
            headerPath = value;
        else if (option == "--probe")
        {
            Setting s{};
            if (std::sscanf(value.c_str(), "%f/%f/%f/%f", &s[0], &s[1], &s[2], &s[3]) == 4)
                probes.push_back(s);
        }
        else
        {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }

    const auto began = std::chrono::steady_clock::now();
    std::vector<Measured> measured;
    if (!loadPath.empty())
        measured = load(loadPath);
    else if (!probes.empty())
    {
        IsolatedFolders folders;
        probe(probes, seconds);
        return 0;
    }
    else
    {
        IsolatedFolders folders;
        measured = measureGrid(seconds, threads);
    }
    if (measured.empty())
    {
        std::fprintf(stderr, "no measurements\n");
        return 1;
    }
    if (!savePath.empty())
        save(measured, savePath);
    const double measureSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    std::vector<macroGainFit::Sample> samples;
    for (const auto& m : measured)
        samples.push_back(
            {m.setting[0], m.setting[1], m.setting[2], m.setting[3], macroGainFit::constantTerm() + m.db});

    const auto result = macroGainFit::fit(samples, threads, stderr);
    if (!result.ok)
    {
        std::fprintf(stderr, "the fit misses a reference value or leaves -5..21 dB\n");
        return 1;
    }

    const auto all = residual(samples, result.coefficients, [](const auto&) { return true; });
    const auto single = residual(samples, result.coefficients, [](const auto& s) { return activeMacros(s) == 1; });
    const auto multi = residual(samples, result.coefficients, [](const auto& s) { return activeMacros(s) > 1; });
    std::vector<std::string> notes = {
        "Generated by scripts/measure_macro_gain.cpp; do not edit by hand. The cross terms are a least-squares",
        "fit to the K-weighted loudness the processor measured over a grid of macro settings (pink noise at",
        "-18 dBFS RMS); the constant and the single-macro terms are fixed. Estimate minus measured gain:",
        describe("all settings", all),
        describe("one macro (fixed terms only)", single),
        describe("two or more macros", multi),
    };
    for (const auto& line : notes)
        std::printf("%s\n", line.c_str());
    if (loadPath.empty())
        std::printf("measuring took %.0f s\n", measureSeconds);

    if (!headerPath.empty())
    {
        std::ofstream file(headerPath);
        file << macroGainFit::makeHeader(result, notes);
    }
    return 0;
}
