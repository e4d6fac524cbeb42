/*
 * Builds the mesh of a partly filled image by trimming the drawn rectangle and the sprite's outer
 * UVs by the same fraction. Straight fills shorten the rectangle before the quad is built, while
 * radial fills cut one, two or four pieces around a shared pivot. Positions and UVs travel in
 * parallel through the static arrays s_Xy and s_Uv, so the texture stays in place as the shape
 * shrinks. Each piece overwrites those arrays, so it must be added before the next is set up.
 */
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Values/Mathf.h"

#include <cmath>

namespace OrvexEngine::UI
{
namespace
{
// A fill below this draws nothing; a radial cut above 1 minus it keeps its quad whole.
constexpr float kFillEpsilon = 0.001f;
constexpr float kQuarterTurn = 1.5707964f;

// The quad's corners at fractions of the rectangle (x0, y0, x1, y1).
void SetSubRect(Moxtar::Array<Vector3>* quad, Vector4 r, float fx0, float fx1, float fy0, float fy1)
{
    // Only x and y are written, so SetQuad has to run first to zero z.
    auto& q = *quad;
    q[0].x = q[1].x = Mathf::Lerp(r.x, r.z, fx0);
    q[2].x = q[3].x = Mathf::Lerp(r.x, r.z, fx1);
    q[0].y = q[3].y = Mathf::Lerp(r.y, r.w, fy0);
    q[1].y = q[2].y = Mathf::Lerp(r.y, r.w, fy1);
}

void SetQuad(Moxtar::Array<Vector3>* quad, Vector4 r)
{
    // Corners run clockwise: 0 bottom left, 1 top left, 2 top right, 3 bottom right. The corner
    // numbers in the radial cuts rely on this order.
    auto& q = *quad;
    q[0] = Vector3{r.x, r.y, 0.0f};
    q[1] = Vector3{r.x, r.w, 0.0f};
    q[2] = Vector3{r.z, r.w, 0.0f};
    q[3] = Vector3{r.z, r.y, 0.0f};
}
} // namespace

// Radial origins set at run time are taken modulo 4, so the corners they
// name stay inside the quad.
void Image::BuildFilledMesh(VertexHelper* toFill, bool preserveAspect)
{
    toFill->Clear();
    if (m_FillAmount < kFillEpsilon)
        return;

    Vector4 v = ComputeDrawnRect(preserveAspect);
    Sprite* sprite = get_overrideSprite();
    Vector4 outer = sprite != nullptr ? Sprites::DataUtility::GetOuterUV(sprite) : Vector4{};
    const Color32 color = Color32::op_Implicit(m_Color);

    if (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical)
    {
        // x and z (left and right), or y and w (bottom and top).
        const bool horizontal = m_FillMethod == FillMethod::Horizontal;
        // These are references, so moving an edge below trims v and outer themselves. With x from
        // 0 to 200 and a fill of 0.25, origin 1 keeps 150 to 200 and any other origin keeps 0 to
        // 50.
        float& pMin = horizontal ? v.x : v.y;
        float& pMax = horizontal ? v.z : v.w;
        float& tMin = horizontal ? outer.x : outer.y;
        float& tMax = horizontal ? outer.z : outer.w;
        const float fill = (pMax - pMin) * m_FillAmount;
        const float fillUV = (tMax - tMin) * m_FillAmount;
        if (m_FillOrigin == 1)
        {
            pMin = pMax - fill;
            tMin = tMax - fillUV;
        }
        else
        {
            pMax = pMin + fill;
            tMax = tMin + fillUV;
        }
    }

    SetQuad(s_Xy, v);
    SetQuad(s_Uv, outer);

    if (m_FillAmount < 1.0f && m_FillMethod != FillMethod::Horizontal && m_FillMethod != FillMethod::Vertical)
    {
        // A C++ remainder keeps its sign, so 4 is added before the second one: -1 becomes 3.
        const int32_t origin = ((m_FillOrigin % 4) + 4) % 4;
        if (m_FillMethod == FillMethod::Radial90)
        {
            if (CutRadially(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, origin))
                AddQuad(toFill, s_Xy, color, s_Uv);
        }
        else if (m_FillMethod == FillMethod::Radial180)
        {
            // Both halves pivot on the point they share at the middle of an edge. For origin 0
            // that is the bottom centre: corner 3 of the left half, then corner 0 of the right. A
            // clockwise fill of 0.75 gives them 1.5, clamped to 1, and 0.5.
            for (int32_t side = 0; side < 2; ++side)
            {
                float fx0 = 0.0f, fx1 = 1.0f, fy0 = 0.0f, fy1 = 1.0f;
                const int32_t firstSide = origin > 1 ? 1 : 0;
                if (origin == 0 || origin == 2)
                {
                    fx0 = side == firstSide ? 0.0f : 0.5f;
                    fx1 = side == firstSide ? 0.5f : 1.0f;
                }
                else
                {
                    fy0 = side == firstSide ? 0.5f : 0.0f;
                    fy1 = side == firstSide ? 1.0f : 0.5f;
                }
                SetSubRect(s_Xy, v, fx0, fx1, fy0, fy1);
                SetSubRect(s_Uv, outer, fx0, fx1, fy0, fy1);
                const float value =
                    m_FillClockwise ? m_FillAmount * 2.0f - float(side) : m_FillAmount * 2.0f - float(1 - side);
                if (CutRadially(s_Xy, s_Uv, Mathf::Clamp01(value), m_FillClockwise, (side + origin + 3) % 4))
                    AddQuad(toFill, s_Xy, color, s_Uv);
            }
        }
        else if (m_FillMethod == FillMethod::Radial360)
        {
            // Quarters go clockwise from the bottom left, each pivoting on the rectangle's centre,
            // its corner (corner + 2) % 4. With origin 0, a clockwise fill of 0.6 is 2.4 quarters:
            // they get 1, 1, 0.4 and, clamped from -0.6, 0, which adds no quad.
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                const float fx0 = corner < 2 ? 0.0f : 0.5f;
                const float fx1 = corner < 2 ? 0.5f : 1.0f;
                const float fy0 = corner == 0 || corner == 3 ? 0.0f : 0.5f;
                const float fy1 = corner == 0 || corner == 3 ? 0.5f : 1.0f;
                SetSubRect(s_Xy, v, fx0, fx1, fy0, fy1);
                SetSubRect(s_Uv, outer, fx0, fx1, fy0, fy1);
                const int32_t k = (corner + origin) % 4;
                const float value =
                    m_FillClockwise ? m_FillAmount * 4.0f - float(k) : m_FillAmount * 4.0f - float(3 - k);
                if (CutRadially(s_Xy, s_Uv, Mathf::Clamp01(value), m_FillClockwise, (corner + 2) % 4))
                    AddQuad(toFill, s_Xy, color, s_Uv);
            }
        }
        return;
    }
    AddQuad(toFill, s_Xy, color, s_Uv);
}

bool Image::CutRadially(Moxtar::Array<Vector3>* xy, Moxtar::Array<Vector3>* uv, float fill, bool invert, int32_t corner)
{
    if (fill < kFillEpsilon)
        return false;
    // Horizontal and vertical edges trade places from one corner to the next, so odd corners need
    // the opposite flag for the same turning direction.
    if ((corner & 1) == 1)
        invert = !invert;
    if (!invert && fill > 1.0f - kFillEpsilon)
        return true;
    float angle = Mathf::Clamp01(fill);
    // The angle is measured from the horizontal edge, but an inverted wedge lies against the
    // vertical one: a fill of 0.25 puts its boundary at 67.5 degrees.
    if (invert)
        angle = 1.0f - angle;
    angle *= kQuarterTurn;
    const float cos = std::cos(angle);
    const float sin = std::sin(angle);
    CutQuadCorners(xy, cos, sin, invert, corner);
    CutQuadCorners(uv, cos, sin, invert, corner);
    return true;
}

// Scales the ray so that its longer component is 1, where it meets a far edge, then moves corners
// there by Lerp from the pivot i0 towards i2. Working in fractions of the quad lets positions and
// UVs share one cos and sin.
void Image::CutQuadCorners(Moxtar::Array<Vector3>* xy, float cos, float sin, bool invert, int32_t corner)
{
    auto& q = *xy;
    const int32_t i0 = corner;
    const int32_t i1 = (corner + 1) % 4;
    const int32_t i2 = (corner + 2) % 4;
    const int32_t i3 = (corner + 3) % 4;
    // At an odd corner i1 is the horizontal neighbour and i3 the vertical one. At an even corner
    // they swap roles, and so do the two branches.
    if ((corner & 1) == 1)
    {
        if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                q[i1].x = Mathf::Lerp(q[i0].x, q[i2].x, cos);
                q[i2].x = q[i1].x;
            }
        }
        else if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                q[i2].y = Mathf::Lerp(q[i0].y, q[i2].y, sin);
                q[i3].y = q[i2].y;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (!invert)
            q[i3].x = Mathf::Lerp(q[i0].x, q[i2].x, cos);
        else
            q[i1].y = Mathf::Lerp(q[i0].y, q[i2].y, sin);
    }
    else
    {
        if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                // q[i2].y is read here before the next line overwrites it. For corner 0 of a unit
                // quad at 22.5 degrees, sin becomes 0.414: corners 1 and 2 drop to that height,
                // then corner 1 moves to x = 1, leaving a triangle on the bottom edge.
                q[i1].y = Mathf::Lerp(q[i0].y, q[i2].y, sin);
                q[i2].y = q[i1].y;
            }
        }
        else if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                q[i2].x = Mathf::Lerp(q[i0].x, q[i2].x, cos);
                q[i3].x = q[i2].x;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (invert)
            q[i3].y = Mathf::Lerp(q[i0].y, q[i2].y, sin);
        else
            q[i1].x = Mathf::Lerp(q[i0].x, q[i2].x, cos);
    }
}
} // namespace OrvexEngine::UI
