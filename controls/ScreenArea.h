#pragma once

// One screen outlined on the glass, in the glass's own coordinates; cornerRadius is the size of the
// diagonal cut at each of its four corners.
struct ScreenArea
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float cornerRadius = 0.0f;

    bool operator==(const ScreenArea& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height && cornerRadius == o.cornerRadius;
    }
    bool operator!=(const ScreenArea& o) const { return !(*this == o); }
};
