/*
 * Checks the vector shapes, pictures and fonts that cantoria::assets builds from embedded data.
 * polygonsOf flattens a straight-line path into corner lists, one per sub-path. expectCorners
 * compares those lists in order against expected coordinates, and signedArea compares their
 * winding directions. Other tests check bounding boxes, check that out-of-range or unknown
 * requests give empty paths, and check that BinaryData images and typefaces decode while null or
 * junk bytes give nullptr.
 */
#include "editor/looks/EmbeddedAssets.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
using Polygon = std::vector<juce::Point<float>>;

// The closed sub-paths of a shape made only of straight lines.
std::vector<Polygon> polygonsOf (const juce::Path& path)
{
    std::vector<Polygon> result;
    // The iterator yields the path's elements in the order they were added, so corners come out in
    // drawing order.
    juce::Path::Iterator it (path);

    while (it.next())
    {
        using T = juce::Path::Iterator::PathElementType;

        // Each startNewSubPath opens a new polygon and each lineTo appends to the latest one.
        // closePath adds no point. Any quadratic or cubic element fails the test, but the walk
        // carries on.
        if (it.elementType == T::startNewSubPath)
            result.push_back ({ { it.x1, it.y1 } });
        else if (it.elementType == T::lineTo)
            result.back().push_back ({ it.x1, it.y1 });
        else if (it.elementType != T::closePath)
            ADD_FAILURE() << "curved segment in a polygon shape";
    }

    // A closing line back onto the first point is not a corner of its own.
    for (auto& polygon : result)
        if (polygon.size() > 1 && polygon.front().getDistanceFrom (polygon.back()) < 0.01f)
            polygon.pop_back();

    return result;
}

// Shoelace formula: each edge's cross product is summed, wrapping the last point back to the
// first, and the total is halved. For (0,0),(1,0),(1,1),(0,1) the terms are 0, 1, 1 and 0, giving
// +1; the same square listed in reverse gives -1. Only the sign matters to the tests.
double signedArea (const Polygon& p)
{
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        // Widening to double before multiplying keeps products of coordinates near 1000 from
        // losing float precision.
        sum += (double) a.x * b.y - (double) b.x * a.y;
    }
    return sum / 2;
}

void expectCorners (const Polygon& actual, const Polygon& expected, const char* what)
{
    // A fatal assertion in a helper returns from the helper only. A count mismatch therefore skips
    // the corner loop, which could otherwise index past the shorter polygon, while the calling
    // test continues.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Corners must match in the same order and from the same starting point, not merely as a
        // set.
        EXPECT_NEAR (actual[i].x, expected[i].x, 0.01f) << what << " corner " << i;
        EXPECT_NEAR (actual[i].y, expected[i].y, 0.01f) << what << " corner " << i;
    }
}
} // namespace

TEST (Shapes, DiamondHasItsFourCorners)
{
    const auto polygons = polygonsOf (cantoria::assets::diamond());
    ASSERT_EQ (polygons.size(), 1u);
    expectCorners (polygons[0], { { 716.24f, 342.07f }, { 225.83f, 832.48f }, { -264.57f, 342.07f }, { 225.83f, -148.34f } }, "diamond");
}

TEST (Shapes, CircleIs128PointsOnRadius50)
{
    const auto polygons = polygonsOf (cantoria::assets::circle());
    ASSERT_EQ (polygons.size(), 1u);
    // This count is taken after polygonsOf drops a closing point that repeats the first.
    ASSERT_EQ (polygons[0].size(), 128u);

    for (const auto& p : polygons[0])
        EXPECT_NEAR (p.getDistanceFrom ({ 100.0f, 150.0f }), 50.0f, 0.01f);

    // The outline's bounding box must also centre on (100,150), which checks the shape as a whole
    // rather than corner by corner.
    const auto bounds = cantoria::assets::circle().getBounds();
    EXPECT_NEAR (bounds.getCentreX(), 100.0f, 0.05f);
    EXPECT_NEAR (bounds.getCentreY(), 150.0f, 0.05f);
}

TEST (Shapes, ArrowsAreTrianglesWithOppositelyWoundHoles)
{
    struct Case
    {
        const char* name;
        juce::Path shape;
        Polygon triangle, hole;
        juce::Point<float> holeCentre, solid;
    };

    // Each case lists the triangle first and the hole second, as the path stores them. For the
    // plus arrow, holeCentre (428,923) lies in the hole's middle square, 416.72 to 439.38 by
    // 911.60 to 934.53. solid (600,922) lies right of the hole's last x of 514.51 and left of the
    // triangle's tip at 703.03.
    const Case cases[] {
        { "plus arrow", cantoria::assets::plusArrow(),
          { { 306.37f, 706.42f }, { 303.25f, 1133.46f }, { 703.03f, 922.44f } },
          { { 416.72f, 836.47f }, { 439.38f, 836.47f }, { 439.38f, 911.60f }, { 514.51f, 911.60f },
            { 514.51f, 934.53f }, { 439.38f, 934.53f }, { 439.38f, 1009.66f }, { 416.72f, 1009.66f },
            { 416.72f, 934.53f }, { 341.59f, 934.53f }, { 341.59f, 911.60f }, { 416.72f, 911.60f } },
          { 428.0f, 923.0f }, { 600.0f, 922.0f } },
        { "minus arrow", cantoria::assets::minusArrow(),
          { { 441.70f, 295.15f }, { 45.04f, 511.18f }, { 444.82f, 722.19f } },
          { { 230.05f, 496.54f }, { 379.07f, 496.54f }, { 379.07f, 518.66f }, { 230.05f, 518.66f } },
          { 300.0f, 507.0f }, { 150.0f, 511.0f } },
    };

    for (const auto& c : cases)
    {
        const auto polygons = polygonsOf (c.shape);
        ASSERT_EQ (polygons.size(), 2u) << c.name;
        expectCorners (polygons[0], c.triangle, c.name);
        expectCorners (polygons[1], c.hole, c.name);

        // The product is negative only when one area is positive and the other negative, that is,
        // when the windings are opposite.
        EXPECT_LT (signedArea (polygons[0]) * signedArea (polygons[1]), 0.0) << c.name << ": windings must differ";

        // Under the non-zero rule the hole stays empty and the rest of the triangle is filled.
        EXPECT_TRUE (c.shape.isUsingNonZeroWinding());
        // Inside the hole the triangle adds +1 and the hole -1 to the winding count, so the total
        // of 0 leaves it unfilled.
        EXPECT_FALSE (c.shape.contains (c.holeCentre)) << c.name;
        EXPECT_TRUE (c.shape.contains (c.solid)) << c.name;
    }
}

TEST (Shapes, NumeralsAndIconsLoad)
{
    std::vector<juce::Rectangle<float>> numeralBounds;

    // Numerals run from 0 to 10 inclusive.
    for (int i = 0; i <= 10; ++i)
    {
        const auto numeral = cantoria::assets::numeral (i);
        ASSERT_FALSE (numeral.isEmpty()) << i;
        numeralBounds.push_back (numeral.getBounds());
    }

    // One step past either end of that range yields an empty path rather than a clamped numeral.
    EXPECT_TRUE (cantoria::assets::numeral (11).isEmpty());
    EXPECT_TRUE (cantoria::assets::numeral (-1).isEmpty());

    // Upright single digits; "10" is the widest of all.
    for (int i = 0; i <= 9; ++i)
    {
        EXPECT_GT (numeralBounds[(size_t) i].getHeight(), numeralBounds[(size_t) i].getWidth()) << i;
        // Index 10 holds the two-digit numeral, so it must be wider than every single digit.
        EXPECT_GT (numeralBounds[10].getWidth(), numeralBounds[(size_t) i].getWidth()) << i;
    }

    // The icons are about square (keyboard 121 x 123, mixer 123 x 122 units).
    for (const auto& [name, icon] : { std::pair { "keyboard", cantoria::assets::keyboardIcon() },
                                      std::pair { "mixer", cantoria::assets::mixerIcon() },
                                      std::pair { "hush", cantoria::assets::hushIcon() } })
    {
        ASSERT_FALSE (icon.isEmpty()) << name;
        const auto b = icon.getBounds();
        // Width over height must lie within 0.15 of 1; for example, 121 / 123 is about 0.98.
        EXPECT_NEAR (b.getWidth() / b.getHeight(), 1.0f, 0.15f) << name;
    }

    // An unknown name gives an empty path rather than an error.
    EXPECT_TRUE (cantoria::assets::path ("no_such_path").isEmpty());
}

TEST (Shapes, PicturesAndFontsDecode)
{
    struct Picture
    {
        const char* name;
        const char* data;
        int size, width, height;
    };

    const Picture pictures[] {
        { "tessel", BinaryData::tessel_png, BinaryData::tessel_pngSize, 800, 524 },
        { "metal", BinaryData::metal_png, BinaryData::metal_pngSize, 900, 555 },
        { "fader cap", BinaryData::slidderbutton_png, BinaryData::slidderbutton_pngSize, 12, 24 },
        { "lamp on", BinaryData::buttonOn_png, BinaryData::buttonOn_pngSize, 50, 50 },
        { "lamp off", BinaryData::buttonOff_png, BinaryData::buttonOff_pngSize, 50, 50 },
        { "logo", BinaryData::logo_png, BinaryData::logo_pngSize, 92, 60 },
    };

    for (const auto& p : pictures)
    {
        const auto drawable = cantoria::assets::drawable (p.data, p.size);
        ASSERT_NE (drawable, nullptr) << p.name;
        // Each drawable's bounds start at the origin and match the picture's pixel width and
        // height listed above.
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (0, 0, (float) p.width, (float) p.height)) << p.name;
    }

    // A null pointer with zero size, and bytes that are not an image, both give nullptr rather
    // than a drawable.
    EXPECT_EQ (cantoria::assets::drawable (nullptr, 0), nullptr);
    const char junk[] = "not a picture";
    EXPECT_EQ (cantoria::assets::drawable (junk, (int) sizeof (junk)), nullptr);

    for (const auto& [data, size] : { std::pair { BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize },
                                      std::pair { BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize } })
    {
        const auto face = cantoria::assets::typeface (data, size);
        ASSERT_NE (face, nullptr);
        // A width above 20 for "Reverb" at height 14 shows the typeface supplies glyphs with real
        // advance widths.
        EXPECT_GT (juce::Font (face).withHeight (14.0f).getStringWidthFloat ("Reverb"), 20.0f);
    }
}
