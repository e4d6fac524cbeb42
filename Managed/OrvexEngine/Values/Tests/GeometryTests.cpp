/*
 * Pins down the numeric behaviour of colours, rectangles, bounds, planes, rays and layer masks
 * with inputs small enough to check by hand. Values are built in place, queried directly, and
 * boxed where equality through an object is wanted. The layer tests also depend on the fixture's
 * tag table, while the Rect test needs no fixture because it only does plain float arithmetic.
 */
#include "Managed/OrvexEngine/Values/Color.h"
#include "Managed/OrvexEngine/Values/LayerMask.h"
#include "Managed/OrvexEngine/Values/Plane.h"
#include "Managed/OrvexEngine/Values/Rect.h"
#include "Runtime/Scripting/Values/Tests/ScriptValuesTestSupport.h"

#include <cmath>

namespace
{
using OrvexEngine::Bounds;
using OrvexEngine::Color;
using OrvexEngine::Color32;
using OrvexEngine::LayerMask;
using OrvexEngine::Plane;
using OrvexEngine::Ray;
using OrvexEngine::Rect;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;

using ColorTest = ScriptValuesTest;
using BoundsTest = ScriptValuesTest;
using LayerMaskTest = ScriptValuesTest;

TEST_F(ColorTest, ConvertsToBytesByClampingAndTruncating)
{
    struct Case
    {
        float channel;
        uint8_t byte;
    };
    // 0.5 * 255 = 127.5 and 0.999 * 255 = 254.745 tell truncation from rounding, which would give
    // 128 and 255. NaN must come out as 0.
    const Case cases[] = {{-0.5f, 0}, {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {0.999f, 254}, {std::nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Color32::op_Implicit(Color{c.channel, 0, 0, 0}).r, c.byte) << c.channel;

    // The way back divides by 255, so a channel of 0.5 that became 127 returns as about 0.498.
    const Color back = Color32::op_Implicit(Color32{0, 127, 255, 255});
    EXPECT_EQ(back.g, 127.0f / 255.0f);
    EXPECT_EQ(back.a, 1.0f);
    const Color32 bytes = Color32::op_Implicit(Color{-0.5f, 0.5f, 1.0f, 2.0f});
    EXPECT_EQ(Moxtar::ToUTF8(bytes.ToString()), "Color32(0, 127, 255, 255)");
}

TEST_F(ColorTest, LerpClampsAndInterpolatesAlpha)
{
    // The factor 2 is clamped to 1, so the result is exactly white and passes the boxed
    // comparison.
    const Color c = Color::Lerp(Color{0, 0, 0, 0}, Color::get_white(), 2.0f);
    EXPECT_TRUE(c.Equals(Moxtar::Box(Color::get_white())));
    EXPECT_EQ(Color::Lerp(Color::get_black(), Color::get_clear(), 0.5f).a, 0.5f);
    // A colour hashes like the vector with the same four components.
    EXPECT_EQ(Color::get_red().GetHashCode(), Vector4({1, 0, 0, 1}).GetHashCode());
}

TEST(Rect, EdgesOverlapAndEquality)
{
    const Rect r{0, 0, 10, 10};
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_TRUE(r.Contains({9.99f, 5}));
    EXPECT_FALSE(r.Contains({10, 5}));
    EXPECT_FALSE(r.Overlaps({10, 0, 5, 5}));
    EXPECT_TRUE(r.Overlaps({9.5f, 0, 5, 5}));
    // With width -10 a point would need x >= 0 and x < -10 at once, so not even one between the
    // two edges is contained.
    EXPECT_FALSE((Rect{0, 0, -10, 10}).Contains({-5, 5}));
    EXPECT_FALSE(Rect::op_Equality(r, {1e-7f, 0, 10, 10}));
    EXPECT_TRUE(Rect::op_Inequality(r, {1e-7f, 0, 10, 10}));
    const Rect withNaN{std::nanf(""), 0, 1, 1};
    EXPECT_FALSE(Rect::op_Equality(withNaN, withNaN));
}

TEST_F(BoundsTest, NativeQueriesOfTheUnitBox)
{
    // The second triple holds half sizes, so this box spans -1 to 1 on each axis.
    const Bounds box{{0, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(box.Contains({1, 1, 1}));
    EXPECT_TRUE(box.Contains({-1, 0, 0.5f}));
    EXPECT_FALSE(box.Contains({1.001f, 0, 0}));
    // Centres 2 apart with half sizes of 1 + 1 just touch, and that counts as intersecting, unlike
    // Rect::Overlaps.
    EXPECT_TRUE(box.Intersects({{2, 0, 0}, {1, 1, 1}}));
    EXPECT_FALSE(box.Intersects({{2.01f, 0, 0}, {1, 1, 1}}));
    // The nearest point has x = 1, so the distance is 2 and its square 4.
    EXPECT_EQ(box.SqrDistance({3, 0, 0}), 4.0f);
    EXPECT_EQ(box.SqrDistance({0.5f, 0, 0}), 0.0f);
    EXPECT_TRUE(Vector3::op_Equality(box.ClosestPoint({3, 5, 0}), {1, 1, 0}));
    EXPECT_TRUE(Vector3::op_Equality(box.ClosestPoint({0.5f, 0, 0}), {0.5f, 0, 0}));
}

TEST_F(BoundsTest, RaysEnterAtTheNearSlab)
{
    struct Case
    {
        Vector3 origin, direction;
        bool hit;
        float distance;
    };
    // From z = -5 the ray meets the near face at z = -1 after 4 units. From the centre that same
    // face lies 1 unit behind, hence -1. The third ray points away from the box and the fourth
    // passes beside it at x = 3.
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 1}, true, 4.0f},
        {{0, 0, 0}, {0, 0, 1}, true, -1.0f}, // from inside: negative
        {{0, 0, -5}, {0, 0, -1}, false, 0.0f},
        {{3, 0, -5}, {0, 0, 1}, false, 0.0f},
    };
    const Bounds box{{0, 0, 0}, {1, 1, 1}};
    for (const Case& c : cases)
    {
        float distance = 0.0f;
        EXPECT_EQ(box.IntersectRay(Ray::New(c.origin, c.direction), distance), c.hit) << c.origin.x << c.origin.z;
        EXPECT_EQ(box.IntersectRay(Ray::New(c.origin, c.direction)), c.hit);
        // The distance is compared only for hits; the value left after a miss is not part of what
        // is tested.
        if (c.hit)
        {
            EXPECT_EQ(distance, c.distance);
        }
    }
}

TEST_F(BoundsTest, EncapsulateExpandAndEquality)
{
    Bounds box{{0, 0, 0}, {1, 1, 1}};
    // The x range grows from -1..1 to -1..3, which gives centre 1 and half size 2.
    box.Encapsulate(Vector3{3, 0, 0});
    EXPECT_TRUE(Vector3::op_Equality(box.center, {1, 0, 0}));
    EXPECT_TRUE(Vector3::op_Equality(box.extents, {2, 1, 1}));
    // The added box covers y from -5 to -3, so the union reaches from -5 to 1.
    box.Encapsulate(Bounds{{0, -4, 0}, {1, 1, 1}});
    EXPECT_TRUE(Vector3::op_Equality(box.get_min(), {-1, -5, -1}));
    // The amount is added to the full size, 1 on each side: (4, 6, 2) becomes (6, 8, 4).
    box.Expand(2.0f);
    EXPECT_TRUE(Vector3::op_Equality(box.get_size(), {6, 8, 4}));
    // The operator tolerates a difference of 5e-6, while the boxed Equals below does not.
    EXPECT_TRUE(Bounds::op_Equality(box, {box.center, box.extents + Vector3{5e-6f, 0, 0}}));
    EXPECT_FALSE(box.Equals(Moxtar::Box(Bounds{box.center, box.extents + Vector3{5e-6f, 0, 0}})));
    EXPECT_TRUE(box.Equals(Moxtar::Box(box)));
    EXPECT_FALSE(box.Equals(Moxtar::Box(box.center)));
}

TEST_F(BoundsTest, PlanesAndRays)
{
    // The normal is scaled to unit length first, and the distance is minus its dot product with
    // the point: -(1 * 3) = -3.
    const Plane plane = Plane::New({0, 2, 0}, {0, 3, 0});
    EXPECT_TRUE(Vector3::op_Equality(plane.normal, {0, 1, 0}));
    EXPECT_EQ(plane.distance, -3.0f);

    float enter = -1.0f;
    EXPECT_TRUE(plane.Raycast(Ray::New({0, 0, 0}, {0, 1, 0}), enter));
    EXPECT_EQ(enter, 3.0f);
    EXPECT_FALSE(plane.Raycast(Ray::New({0, 0, 0}, {1, 0, 0}), enter)); // parallel
    EXPECT_EQ(enter, 0.0f);
    // The plane at y = 3 lies 2 units behind this origin. The result is false as for a parallel
    // ray, but the distance is -2 rather than 0.
    EXPECT_FALSE(plane.Raycast(Ray::New({0, 5, 0}, {0, 1, 0}), enter)); // behind the origin
    EXPECT_EQ(enter, -2.0f);

    // A direction this short is not scaled up to unit length and still compares equal to zero.
    EXPECT_TRUE(Vector3::op_Equality(Ray::New({0, 0, 0}, {5e-6f, 0, 0}).direction, Vector3::get_zero()));
    // The direction (0, 0, 2) is normalised, so 3 units along it reach z = 3, not 6.
    EXPECT_TRUE(Vector3::op_Equality(Ray::New({1, 0, 0}, {0, 0, 2}).GetPoint(3.0f), {1, 0, 3}));
}

TEST_F(LayerMaskTest, GetMaskSetsTheBitsOfNamedLayers)
{
    auto* names = Moxtar::Array<System::String*>::New(3);
    (*names)[0] = u"Default"_s;
    (*names)[1] = u"No Such Layer"_s;
    (*names)[2] = u"UI"_s;
    // Default is bit 0 and UI is bit 5, so the mask is 1 + 32 = 33. The unknown name adds no bit
    // and raises nothing.
    EXPECT_EQ(LayerMask::GetMask(names), 33);
    EXPECT_EQ(LayerMask::GetMask(Moxtar::Array<System::String*>::New(0)), 0);
    RaisedMessage<System::NullReferenceException>([] { LayerMask::GetMask(nullptr); });

    m_Tags->RegisterLayer(31, "Top");
    auto* top = Moxtar::Array<System::String*>::New(1);
    (*top)[0] = u"Top"_s;
    // Layer 31 is the sign bit of the 32-bit mask, so the mask is negative yet valid.
    EXPECT_EQ(LayerMask::GetMask(top), INT32_MIN);
    EXPECT_EQ(Moxtar::ToUTF8(LayerMask::LayerToName(31)), "Top");
}
} // namespace
