/*
 * Shows and edits one EQ stage, in, out or dry, whose parameters are found by an ID prefix. It
 * draws the stage's response and a spectrum analyser. Parameter changes are found by polling:
 * `pollParameters` compares the watched values against a cache and marks the curve dirty.
 * `setStage` rebinds the pointers, clears the analyser and forces a full repoll. Analyser frames
 * come from a shared FIFO; this component writes its selected tap and the solo mode, and
 * `releaseProcessorState` resets both when it stops showing or is destroyed. Handle positions and
 * hit tests read every stage parameter, with fallbacks, through `stageValues`.
 */
#include "controls/EqCurve.h"

#include "controls/EqCurveGeometry.h"
#include "controls/PlainValue.h"
#include "gui/AnimationSteps.h"
#include "plugin/EstimateMacroGain.h"

#include <algorithm>
#include <cmath>

EqCurve::EqCurve(juce::AudioProcessorValueTreeState& tree) : apvts(tree)
{
    // The index order is 0 in, 1 out, 2 dry, the same order `stageOnParam` uses.
    const char* onIds[3] = {"in_eq_on", "out_eq_on", "dry_eq_on"};
    for (int i = 0; i < 3; ++i)
        stageOnParams[i] = apvts.getParameter(onIds[i]);
    mixParam = apvts.getParameter("mix");
    wumpParam = apvts.getParameter("wump");
    buzzParam = apvts.getParameter("buzz");
    wideParam = apvts.getParameter("wd_wide");
    dispParam = apvts.getParameter("disp");
    dryGainParam = apvts.getParameter("dry_gain");
    // Normalised values lie in 0..1, so the -1 sentinel makes the first poll count every watched
    // value as changed.
    std::fill(std::begin(lastValues), std::end(lastValues), -1.0f);
    onOffHover = animation::make(120, EaseCurve::sineOut, EaseCurve::sineOut);
    enabledLevel = animation::make(160, EaseCurve::sineOut, EaseCurve::sineOut);
    dimLevel = animation::make(160, EaseCurve::sineOut, EaseCurve::sineOut);
    // Starts on the out stage, which also binds parameters and runs the first poll.
    setStage(false, true);
}

EqCurve::~EqCurve()
{
    // Ends any host gestures left open by a drag before the shared processor state is reset.
    dragGestures.endAll();
    releaseProcessorState();
}

void EqCurve::releaseProcessorState()
{
    // Loads first so the atomic is only written when a tap is actually selected.
    if (analysisFifo != nullptr && analysisFifo->selectedTap.load(std::memory_order_relaxed) != AnalysisFifo::none)
        analysisFifo->selectedTap.store(AnalysisFifo::none, std::memory_order_release);
    if (soloModeTarget != nullptr)
        soloModeTarget->store(0, std::memory_order_release);
    // SOLO is shown only while it is in force; after a hide it starts off again.
    soloOn = false;
    analyser.clear();
    forgetShownSpectrum();
}

void EqCurve::forgetShownSpectrum()
{
    shownSpectrum.fill(0.0f);
    shownHasData = false;
    // Adds the whole bounds to the patches so the old spectrum gets painted over.
    spectrumPatches.add(getLocalBounds());
}

void EqCurve::visibilityChanged()
{
    // `isShowing` is also false when an ancestor is hidden, so hiding the panel releases the tap
    // and solo too.
    if (!isShowing())
        releaseProcessorState();
}

void EqCurve::parentHierarchyChanged()
{
    if (!isShowing())
        releaseProcessorState();
}

void EqCurve::setScheme(const Scheme* newScheme)
{
    scheme = newScheme;
    // With a scheme the curve paints every pixel of its bounds, the panel's colour in its cut corners included,
    // so the panel need not be painted under it whenever the spectrum moves.
    setOpaque(scheme != nullptr);
    if (scheme == nullptr)
        analyserColour = juce::Colour(0x00000000);
    else
    {
        const juce::Colour primary(scheme->primary);
        // The analyser colour starts from the primary's hue, at 0.55 of its saturation and full
        // brightness. While its weighted-RGB brightness is less than 0.38 above the background's,
        // it is blended 30% toward `fxAccent`, at most eight times. For example, a gap of 0.30
        // triggers a blend and the check runs again.
        auto candidate = juce::Colour::fromHSV(primary.getHue(),
                                               juce::jlimit(0.0f, 1.0f, primary.getSaturation() * 0.55f), 1.0f, 1.0f);
        auto perceived = [](juce::Colour c)
        {
            const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
            return std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
        };
        const float background = perceived(juce::Colour(scheme->bg));
        for (int i = 0; i < 8 && perceived(candidate) - background < 0.38f; ++i)
            candidate = candidate.interpolatedWith(juce::Colour(scheme->fxAccent), 0.3f);
        analyserColour = candidate;
    }
    curveDirty = true;
    repaint();
}

juce::String EqCurve::stagePrefix() const
{
    return isDry ? "dry" : (isOut ? "out" : "in");
}

void EqCurve::bindStage()
{
    const auto p = stagePrefix();
    // IDs are the prefix plus a suffix, such as "out_hp" or "out_eq1_freq". An ID that is not
    // found leaves a null pointer, which the readers below replace with fallback values.
    auto get = [&](const char* suffix) { return apvts.getParameter(p + suffix); };
    hpFreq = get("_hp");
    lpFreq = get("_lp");
    hpSlope = get("_hp_slope");
    lpSlope = get("_lp_slope");
    hpRes = get("_hp_res");
    lpRes = get("_lp_res");
    hpShelf = get("_hp_shelf");
    lpShelf = get("_lp_shelf");
    for (int n = 0; n < 2; ++n)
    {
        const auto bell = p + "_eq" + juce::String(n + 1);
        bells[n].freq = apvts.getParameter(bell + "_freq");
        bells[n].gain = apvts.getParameter(bell + "_gain");
        bells[n].q = apvts.getParameter(bell + "_q");
    }
}

void EqCurve::setStage(bool dry, bool out)
{
    isDry = dry;
    isOut = out;
    bindStage();
    curveDirty = true;
    // The old analyser contents came from the previous stage's tap, so they are cleared.
    analyser.clear();
    forgetShownSpectrum();
    updateTooltip();
    // Runs after binding so every newly bound value counts as changed on this poll.
    resetParameterCache();
    repaint();
}

juce::RangedAudioParameter* EqCurve::stageOnParam() const
{
    return stageOnParams[isDry ? 2 : (isOut ? 1 : 0)];
}

void EqCurve::pollParameters()
{
    // The order matches the `lastValues` slots; a null parameter reads as 0.
    const juce::RangedAudioParameter* watched[14] = {
        hpFreq,  lpFreq,        hpSlope,       lpSlope,    hpRes,         lpRes,         hpShelf,
        lpShelf, bells[0].freq, bells[0].gain, bells[0].q, bells[1].freq, bells[1].gain, bells[1].q};
    bool changed = false;
    for (int i = 0; i < 14; ++i)
    {
        const float v = watched[i] != nullptr ? watched[i]->getValue() : 0.0f;
        // Differences of at most 1e-5 in normalised units are ignored.
        if (std::abs(v - lastValues[i]) > 1.0e-5f)
        {
            lastValues[i] = v;
            changed = true;
        }
    }

    const bool enabled = isStageEnabled();
    if (enabled != stageEnabled)
    {
        stageEnabled = enabled;
        changed = true;
    }

    AnimatedValue* levels[2] = {&enabledLevel, &dimLevel};
    bool* started[2] = {&enabledLevelStarted, &dimLevelStarted};
    for (int i = 0; i < 2; ++i)
    {
        // On the first poll each level jumps straight to the current state; after that it animates
        // only when its direction no longer matches `enabled`.
        if (!*started[i])
        {
            animation::settle(*levels[i], enabled);
            *started[i] = true;
        }
        else if (enabled != levels[i]->forward)
            animation::run(*levels[i], enabled);
    }

    // With no change and no animation moving there is nothing to redraw. Otherwise the repaint
    // keeps frames coming until the animations settle.
    if (!changed && !animation::isMoving(enabledLevel) && !animation::isMoving(dimLevel) &&
        !animation::isMoving(onOffHover))
        return;
    if (changed)
        curveDirty = true;
    repaint();
}

void EqCurve::resetParameterCache()
{
    std::fill(std::begin(lastValues), std::end(lastValues), -1.0f);
    pollParameters();
}

bool EqCurve::isStageEnabled() const
{
    const auto* p = stageOnParam();
    // A stage without an on/off parameter counts as enabled.
    return p == nullptr || p->getValue() > 0.5f;
}

bool EqCurve::isSoloAvailable() const
{
    if (mixParam == nullptr)
        return false;
    const float mix = getParamValue(mixParam, 100.0f);
    // Solo is offered only for a mix strictly between 0 and 100 %.
    return mix > 0.0f && mix < 100.0f;
}

void EqCurve::applySolo()
{
    // Mode 0 is off, 1 is dry and 2 is wet. An unavailable solo writes 0 even while `soloOn` is
    // set.
    const int mode = (soloOn && isSoloAvailable()) ? (isDry ? 1 : 2) : 0;
    if (soloModeTarget != nullptr)
        soloModeTarget->store(mode, std::memory_order_release);
}

juce::Rectangle<float> EqCurve::stageButtonBounds() const
{
    // The dry stage has no in/out button, which an empty rectangle signals.
    if (isDry)
        return {};
    return eqgeometry::inOutButton(float(getWidth()));
}

float EqCurve::getParamValue(const juce::RangedAudioParameter* p, float fallback)
{
    return plainValueOf(p, fallback);
}

int EqCurve::getChoiceIndex(const juce::RangedAudioParameter* p)
{
    if (p == nullptr)
        return 0;
    // The choice is rounded half away from zero and clamped to 0..3, so 2.5 gives 3 and 7 gives 3.
    return juce::jlimit(0, 3, eqgeometry::roundHalfAway(getParamValue(p, 0.0f)));
}

void EqCurve::setParamValue(juce::RangedAudioParameter* p, float value)
{
    setPlainValueNotifyingHost(p, value);
}

EqCurve::FilterParams EqCurve::filterParams(int filter) const
{
    if (filter == eqresponse::highPass)
        return {hpFreq, hpSlope, hpRes, hpShelf};
    return {lpFreq, lpSlope, lpRes, lpShelf};
}

EqStageValues EqCurve::stageValues() const
{
    EqStageValues v;
    auto read = [](const FilterParams& f, float fallbackHz)
    {
        // A missing slope parameter gives -1; the other missing values take the fallbacks passed
        // here and below.
        return EqFilterValues{getParamValue(f.freq, fallbackHz), f.slope != nullptr ? getChoiceIndex(f.slope) : -1,
                              getParamValue(f.res, 0.70710677f), getParamValue(f.shelf, -6.0f)};
    };
    v.highPass = read(filterParams(eqresponse::highPass), 20.0f);
    v.lowPass = read(filterParams(eqresponse::lowPass), 20000.0f);
    for (int n = 0; n < 2; ++n)
        v.bells[n] = {getParamValue(bells[n].freq, 1000.0f), getParamValue(bells[n].gain, 0.0f),
                      getParamValue(bells[n].q, 0.9f)};
    return v;
}

float EqCurve::filterResponseDb(int filter, float f) const
{
    return ::filterResponseDb(stageValues(), filter, f, sampleRate);
}

float EqCurve::totalResponseDb(float f) const
{
    return ::totalResponseDb(stageValues(), f, sampleRate);
}

void EqCurve::updateTooltip()
{
    const juce::String onlyBelowFullMix = "Only does anything while MIX is below 100 %";
    juce::String text;
    // The first hover flag that matches wins, in this order, and no hover at all clears the
    // tooltip.
    if (hoverInOut)
        text =
            "IN / OUT - Which stage you are editing: the EQ before the effects, or the one after them. Click to swap";
    else if (hoverDryWet)
        text = isDry ? "DRY - Editing the EQ on the unprocessed signal. " + onlyBelowFullMix + ". Click for WET"
                     : juce::String("WET - Editing the EQ on the processed signal. Click for DRY");
    else if (hoverSolo)
    {
        const juce::String path = isDry ? "DRY" : "WET";
        text = soloOn ? "SOLO - Hearing the " + path + " path on its own, at the level MIX is giving it. Click to stop"
                      : "SOLO - Hear the " + path + " path on its own, without moving MIX";
    }
    else if (hoverOnOff)
        text = isDry ? "Turns the DRY EQ on or off. " + onlyBelowFullMix : juce::String("Turns this EQ on or off");
    else if (hoveredHandle >= 0)
    {
        // Pass-filter handles adjust slope and bell handles adjust Q.
        const juce::String what = (hoveredHandle == highPassHandle || hoveredHandle == lowPassHandle) ? "slope" : "Q";
        text = juce::String("Ctrl") + " + click + drag to change " + what + ". Scroll to change " + what +
               ". Right click to set frequency";
    }
    setTooltip(text);
}

juce::Point<float> EqCurve::handlePosition(int handle, juce::Rectangle<float> area) const
{
    return handlePosition(stageValues(), handle, area);
}

juce::Point<float> EqCurve::handlePosition(const EqStageValues& values, int handle, juce::Rectangle<float> area) const
{
    // Pass-filter handles sit on the total response at their cutoff, so the other bands move them
    // up and down; bell handles sit at their own gain.
    if (handle == highPassHandle || handle == lowPassHandle)
    {
        const float f = handle == highPassHandle ? values.highPass.frequencyHz : values.lowPass.frequencyHz;
        return {eqgeometry::xForFrequency(f, area.getX(), area.getWidth()),
                eqgeometry::yForDb(::totalResponseDb(values, f, sampleRate), area.getY(), area.getHeight())};
    }
    const auto& bell = values.bells[handle == bell1Handle ? 0 : 1];
    return {eqgeometry::xForFrequency(bell.frequencyHz, area.getX(), area.getWidth()),
            eqgeometry::yForDb(bell.gainDb, area.getY(), area.getHeight())};
}

int EqCurve::hitTestHandle(juce::Point<float> p) const
{
    const juce::Rectangle<float> area(1.0f, 1.0f, eqgeometry::areaWidth(float(getWidth())),
                                      eqgeometry::areaHeight(float(getHeight())));
    int best = -1;
    // The pick radius is 14 px and the nearest handle wins. A tie keeps the lower index because
    // the comparison is strict.
    float bestDistance = 14.0f;
    for (int h = 0; h < 4; ++h)
    {
        const float d = handlePosition(h, area).getDistanceFrom(p);
        if (d < bestDistance)
        {
            best = h;
            bestDistance = d;
        }
    }
    return best;
}

void EqCurve::keepFiltersApart(float& hp, float& lp, bool movingLowPass) const
{
    // Both pass filters must exist. The high-pass range bounds are used for both frequencies.
    if (hpFreq == nullptr || lpFreq == nullptr)
        return;
    const auto& range = hpFreq->getNormalisableRange();
    eqgeometry::keepFiltersApart(hp, lp, movingLowPass, range.start, range.end);
}

float EqCurve::dryStageOffset() const
{
    if (!isDry)
        return 0.0f;
    const float mix = getParamValue(mixParam, 100.0f) * 0.01f;
    // For example, mix 75 % gives dry 0.25, about -12.04 dB, to which the estimated macro gain and
    // the dry gain are added. Mix 100 % hits the -100 dB floor.
    const float dry = juce::jlimit(0.0f, 1.0f, 1.0f - mix);
    const float dryDb = dry > 0.0f ? std::max(20.0f * std::log10(dry), -100.0f) : -100.0f;
    return dryDb +
           estimateMacroGain(getParamValue(wumpParam, 0.0f), getParamValue(buzzParam, 0.0f),
                             getParamValue(wideParam, 0.0f), getParamValue(dispParam, 0.0f)) +
           getParamValue(dryGainParam, 0.0f);
}

void EqCurve::updateAnalyser(double dtSeconds, bool active)
{
    if (analysisFifo == nullptr)
        return;
    // Every tick runs the whole step: the tap follows the stage at once and the levels move by this tick's
    // share. The analyser itself takes a new frame only when the ring holds one.
    const auto step = float(std::max(dtSeconds, 0.0));
    const int tap = isDry ? AnalysisFifo::dry : (isOut ? AnalysisFifo::output : AnalysisFifo::input);
    bool changed = false;
    if (active)
    {
        const float o = dryStageOffset();
        if (o != analyser.offset)
        {
            const float delta = o - analyser.offset;
            analyser.offset = o;
            // When the offset falls, the shown levels drop by the same amount at once, floored at
            // `floorDb`; a rise is left to the analyser's own update.
            if (delta < 0.0f)
                for (auto& level : analyser.levels)
                    level = std::max(level + delta, SpectrumAnalyser::floorDb);
            changed = true;
        }
    }
    // `update` comes first in the expression so it runs on every tick, even when the offset alone
    // has already marked a change.
    changed = analyser.update(*analysisFifo, tap, sampleRate, step, active) || changed;
    if (changed)
        showAnalyserLevels();
}

juce::RectangleList<int> EqCurve::showAnalyserLevels()
{
    std::array<float, SpectrumAnalyser::numBins> next{};
    for (size_t i = 0; i < next.size(); ++i)
        next[i] = eqgeometry::spectrumFraction(analyser.levels[i]);
    juce::RectangleList<int> area;
    // When data appears or disappears, the whole component is repainted; otherwise only the areas
    // where the spectrum moved.
    if (analyser.hasData != shownHasData)
        area.add(getLocalBounds());
    else if (analyser.hasData)
        area = eqgeometry::spectrumChangeArea(shownSpectrum.data(), next.data(), SpectrumAnalyser::numBins,
                                              float(getWidth()), float(getHeight()));
    // Kept as the reference the next frame is compared against.
    shownSpectrum = next;
    shownHasData = analyser.hasData;
    spectrumPatches.add(area);
    for (const auto& r : area)
        repaint(r);
    return area;
}

void EqCurve::resized()
{
    // Only marks the curve for rebuilding; the resize itself triggers the repaint.
    curveDirty = true;
}
