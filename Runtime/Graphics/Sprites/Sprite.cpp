/*
 * Computes what a sprite's users need from its stored rectangles: pivot, bounds, nine-slice
 * coordinates and the texture coordinates of its vertices. The latter are derived data guarded by
 * textureChanged: MarkAllTexturesChanged only raises that flag, and the next GenerateUVs does the
 * work and clears it.
 */
#include "Runtime/Graphics/Sprites/Sprite.h"

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <cmath>
#include <vector>

Sprite::Sprite(MemoryLabel label) : NamedObject(label), m_RD(label) {}

Sprite::~Sprite() = default;

// The fence is waited for first, as the device may still be drawing the sprite's data. Users are
// told before Clear, which drops the links the message travels over.
void Sprite::CleanupBeforeDelete()
{
    if (m_FencePending)
    {
        GetGfxDevice().WaitOnCPUFence(m_Fence);
        m_FencePending = false;
    }
    // Users learn that the sprite goes away, as mesh users do.
    m_Users.SendMessage(kOnDidModifyMeshDelete);
    m_Users.Clear();
    NamedObject::CleanupBeforeDelete();
}

// Measured as a fraction of the texture rectangle, not of the full one: a width of 100 and an
// offset of 10 give (50 + 10) / 100 = 0.6.
Vector2f Sprite::GetPivot() const
{
    const Rectf& t = m_RD.textureRect;
    return {(t.width / 2 + m_Offset.x) / t.width, (t.height / 2 + m_Offset.y) / t.height};
}

void Sprite::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    GenerateUVs(m_RD, false, GetPivot(), m_Rect);
}

void Sprite::GenerateUVs(SpriteRenderData& rd, bool force, Vector2f pivot, const Rectf& rect)
{
    if (!rd.textureChanged && !force)
        return;
    const Texture2D* texture = rd.texture;
    if (texture == nullptr)
        return;
    const float tw = float(texture->GetGLWidth());
    const float th = float(texture->GetGLHeight());
    const Vector4f& T = rd.uvTransform;
    // Edges of the region in texture pixels, needed to mirror a coordinate. With an offset of 64,
    // a width of 100 and a pivot of 0.5 they are 14 and 114, so pixel 114 mirrors to 14 + 114 -
    // 114 = 14.
    const float left = T.y - rect.width * pivot.x;
    const float right = left + rd.textureRect.width;
    const float bottom = T.w - rect.height * pivot.y;
    const float top = bottom + rd.textureRect.height;
    const int rotation = rd.GetPackingRotation();
    if (rotation <= 4)
    {
        for (SpriteVertex& vertex : rd.vertices)
        {
            const float x = vertex.pos.x;
            const float y = vertex.pos.y;
            const float su = (x * T.x + T.y) / tw;
            const float sv = (y * T.z + T.w) / th;
            switch (rotation)
            {
            case 0: vertex.uv = {su, sv}; break;
            case 1: vertex.uv = {(left + right) / tw - su, sv}; break;
            case 2: vertex.uv = {su, (bottom + top) / th - sv}; break;
            case 3: vertex.uv = {(left + right) / tw - su, (bottom + top) / th - sv}; break;
            // Only rotation 4 gets here; it swaps x and y before the transform.
            default: vertex.uv = {(y * T.x + T.y) / tw, (x * T.z + T.w) / th}; break;
            }
        }
    }
    // Cleared for rotations above 4 too, whose coordinates stay as they were.
    rd.textureChanged = false;
}

void Sprite::MarkAllTexturesChanged()
{
    std::vector<Object*> sprites;
    FindObjectsOfClass(kClassID, sprites, false);
    for (Object* sprite : sprites)
        static_cast<Sprite*>(sprite)->m_RD.textureChanged = true;
}

AABB Sprite::GetBounds(float x, float y) const
{
    const float p = m_PixelsToUnits;
    return AABB(Vector3f(x - m_Offset.x / p, y - m_Offset.y / p, 0.0f),
                Vector3f(std::fabs(m_Rect.width) / (2 * p), std::fabs(m_Rect.height) / (2 * p), 0.1f));
}

bool Sprite::TexelSize(float& sx, float& sy) const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return false;
    sx = 1.0f / float(texture->GetGLWidth());
    sy = 1.0f / float(texture->GetGLHeight());
    return true;
}

Vector4f Sprite::GetOuterUV() const
{
    float sx, sy;
    if (!TexelSize(sx, sy))
        return {0.0f, 0.0f, 1.0f, 1.0f};
    const Rectf& t = m_RD.textureRect;
    return {t.x * sx, t.y * sy, (t.x + t.width) * sx, (t.y + t.height) * sy};
}

Vector4f Sprite::GetInnerUV() const
{
    float sx, sy;
    if (!TexelSize(sx, sy))
        return {0.0f, 0.0f, 1.0f, 1.0f};
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Rectf& r = m_Rect;
    const Vector4f& b = m_Border;
    // Borders count from the full rectangle, so the part already trimmed is taken off. On the
    // right, a border of 20 with 6 pixels trimmed moves the edge in by 14.
    return {(t.x + b.x - o.x) * sx, (t.y + b.y - o.y) * sy, (t.x + t.width - (b.z - (r.width - (o.x + t.width)))) * sx,
            (t.y + t.height - (b.w - (r.height - (o.y + t.height)))) * sy};
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return {o.x, o.y, m_Rect.width - (o.x + t.width), m_Rect.height - (o.y + t.height)};
}
