/*
 * Paints the preset bar's icon buttons: a chamfered plate whose brightness follows the hover fade,
 * under a glyph chosen by the icon kind. The glyphs are built by local helpers from the button's
 * width and height. A kind outside the four known values draws only the plate.
 */
#include "controls/IconButton.h"

#include "gui/PaintHelpers.h"

namespace
{
// The first point starts the subpath, each later point adds a line to it, and closing the path
// joins the last point back to the first.
void addPolygon(juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.closeSubPath();
}

// The tip sits at cx - dx and the arms at cx + dx, 5 px above and below cy. A positive dx
// therefore points left (previous) and a negative dx points right (next). The size is fixed,
// whatever the size of the button.
void drawChevron(juce::Graphics& g, float cx, float cy, float dx)
{
    juce::Path chevron;
    chevron.startNewSubPath(cx + dx, cy - 5.0f);
    chevron.lineTo(cx - dx, cy);
    chevron.lineTo(cx + dx, cy + 5.0f);
    g.strokePath(chevron, juce::PathStrokeType(2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

// Every measure scales with the height. A 24 x 24 button gives x0 = y0 = 6, a 12 x 12 box and a
// corner cut of 2.4. The shutter hangs from the top edge and the label sits in the lower half.
// jmax keeps widths from going negative on very narrow buttons.
void drawSaveIcon(juce::Graphics& g, float w, float h)
{
    const float x0 = 0.25f * h;
    const float y0 = 0.25f * h;
    const float bw = juce::jmax(0.0f, w - 0.5f * h);
    const float bh = juce::jmax(0.0f, 0.5f * h);
    const float c = 0.2f * bw;

    juce::Path box;
    addPolygon(box, {{x0, y0}, {x0 + bw - c, y0}, {x0 + bw, y0 + c}, {x0 + bw, y0 + bh}, {x0, y0 + bh}});
    g.strokePath(box, juce::PathStrokeType(1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));

    juce::Path shutter;
    shutter.addRectangle(x0 + c, y0, 0.5f * bw, 0.28f * bh);
    g.strokePath(shutter, juce::PathStrokeType(1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path label;
    label.addRectangle(x0 + 0.15f * bw, y0 + 0.48f * bh, 0.7f * bw, 0.4f * bh);
    g.strokePath(label, juce::PathStrokeType(1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

IconButton::IconButton(int kind, const juce::String& name) : HoverableButton(name), iconKind(kind)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

IconButton::~IconButton() = default;

// The three polygons are drawn in the glyph's own coordinates, then scaled as one path, keeping
// their proportions and centred, into the bounds inset by 0.215 of the height on every side. A 24
// x 24 button gives an inset of 5.16 and a 13.68 px square.
juce::Path IconButton::makeShufflePath(float w, float h)
{
    juce::Path path;
    addPolygon(path, {{10.59f, 9.17f}, {5.41f, 4.0f}, {4.0f, 5.41f}, {9.17f, 10.59f}});
    addPolygon(path, {{14.83f, 13.41f},
                      {13.42f, 14.83f},
                      {16.55f, 17.96f},
                      {14.5f, 20.0f},
                      {20.0f, 20.0f},
                      {20.0f, 14.5f},
                      {17.96f, 16.55f}});
    addPolygon(path, {{14.5f, 4.0f},
                      {16.54f, 6.04f},
                      {4.0f, 18.59f},
                      {5.41f, 20.0f},
                      {17.96f, 7.46f},
                      {20.0f, 9.5f},
                      {20.0f, 4.0f}});
    const float inset = 0.215f * h;
    const juce::Rectangle<float> area(inset, inset, juce::jmax(0.0f, w - 0.43f * h), juce::jmax(0.0f, 0.57f * h));
    path.applyTransform(path.getTransformToScaleToFit(area, true, juce::Justification::centred));
    return path;
}

void IconButton::paintButton(juce::Graphics& g, bool, bool)
{
    // A button with no scheme set draws with the first scheme.
    const auto& s = scheme != nullptr ? *scheme : getScheme(0);
    const float hover = hoverAnim.tick();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float c = 0.2f * juce::jmin(w, h);

    // With a hover of 0 the plate is brightened by 0.1; a hover of 1 brightens it by 0.22. The
    // glyph colour moves from the primary colour toward a brighter version of it in the same way.
    g.setColour(s.panelAccent.brighter(0.1f + 0.12f * hover));
    g.fillPath(makeChamferedRect(getLocalBounds().toFloat(), c, 0.0f, c, 0.0f));

    g.setColour(s.primary.interpolatedWith(s.primary.brighter(0.25f), hover));
    switch (iconKind)
    {
    case shuffle:
        g.fillPath(makeShufflePath(w, h));
        break;
    case previous:
        drawChevron(g, w / 2.0f, h / 2.0f, 3.0f);
        break;
    case next:
        drawChevron(g, w / 2.0f, h / 2.0f, -3.0f);
        break;
    case save:
        drawSaveIcon(g, w, h);
        break;
    default:
        break;
    }
}
