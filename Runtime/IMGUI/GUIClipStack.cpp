/*
 * Keeps a stack of nested GUI clip rectangles and translates the mouse, and when repainting the
 * device transform, into the coordinates of the innermost one. Begin stores the absolute mouse
 * positions and lays down a top-level clip; Push, Pop and SetMatrix then change the state and pass
 * the top record to Apply, which rewrites the event. End puts the absolute mouse values back, so
 * each Begin needs its End and each Push its Pop. Clipping at the edges relies on a small mask
 * texture, made on first request, and on a matrix that places the visible rectangle over it.
 */
#include "Runtime/IMGUI/GUIClipStack.h"

#include "Runtime/Camera/ViewportHelpers.h"
#include "Runtime/Core/Input/InputEvent.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalTextures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The top-level clip reaches far beyond any screen, and its scroll offset
// cancels its origin, so inside it GUI coordinates are absolute ones.
constexpr float kTopLevelOrigin = -10000.0f;
// Together with the origin this spans -10000 to 30000 on both axes.
constexpr float kTopLevelSize = 40000.0f;

// MakeClipTextureMatrix depends on this size: its 0.0625 is the one-texel border, 1/16, and its
// 0.875 the opaque middle, 14/16.
constexpr int kClipMaskSize = 16;
constexpr int kClipTextureHideFlags = 61;
constexpr int kPointFilter = 0;
constexpr int kClampWrap = 1;
// The awake mode of objects made from code at run time.
constexpr int kAwakeFromCode = 4;
// The device's built-in matrix "_GUIClipTextureMatrix", which the GUI shaders
// read to find their place on the clip mask.
constexpr int kGUIClipTextureMatrixIndex = 13;

PPtr<Texture2D> gClipTexture;

Vector2f Subtract(Vector2f a, Vector2f b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}

// The size of what the GUI draws into: the bound render texture, else the screen.
Vector2f GetTargetSize()
{
    if (RenderTexture* target = GetActiveRenderTexture())
        return Vector2f(float(target->GetWidth()), float(target->GetHeight()));
    if (ScreenManager* screen = GetScreenManager())
        return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
    return Vector2f(0.0f, 0.0f);
}
} // namespace

// Transforms the point at z = 0 and divides by w, so perspective matrices work too. A w close to
// zero has no usable quotient and gives the origin.
Vector2f TransformGUIPoint(const Matrix4x4f& m, Vector2f p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

GUIClipStack::GUIClipStack()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

void GUIClipStack::Begin(InputEvent& event)
{
    m_MousePosition = event.m_MousePosition;
    m_PreviousMousePosition = Subtract(m_MousePosition, event.m_MouseDelta);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    // Drops whatever an unbalanced earlier event left behind, since End removes just one record.
    m_Records.clear();
    const Rectf topLevel(kTopLevelOrigin, kTopLevelOrigin, kTopLevelSize, kTopLevelSize);
    m_Records.push_back(
        {topLevel, topLevel, Vector2f(-kTopLevelOrigin, -kTopLevelOrigin), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)});
    Apply(event, m_Records.back());
}

void GUIClipStack::End(InputEvent& event)
{
    if (event.m_Type != kEventIgnore && event.m_Type != kEventUsed)
    {
        if (m_Records.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        if (m_Records.size() > 1)
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Records.empty())
        m_Records.pop_back();
    // Begin derived the previous position from the event's delta, so this difference gives that
    // delta back, for scroll wheel events as well.
    event.m_MousePosition = m_MousePosition;
    event.m_MouseDelta = Subtract(m_MousePosition, m_PreviousMousePosition);
}

// The rectangle is relative to the parent's scrolled content and is cut to the parent's screen
// rectangle. With a parent at x = 10, 100 wide and unscrolled, a clip at x = -5, 50 wide, starts
// at 5 on screen; it is cut to 10..55, and its scroll offset becomes -5. A mouse at 12 then
// unclips to 12 + 5 - 10 = 7, its true distance from the uncut edge.
void GUIClipStack::Push(InputEvent& event, const Rectf& r, Vector2f s, Vector2f o, bool resetOffset)
{
    if (m_Records.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord parent = m_Records.back();
    const Rectf& p = parent.screenRect;
    const float x = r.x + p.x + parent.scrollOffset.x;
    const float y = r.y + p.y + parent.scrollOffset.y;
    const float left = std::max(x, p.x);
    const float top = std::max(y, p.y);
    const float right = std::min(x + r.width, p.x + p.width);
    const float bottom = std::min(y + r.height, p.y + p.height);
    GUIClipRecord record;
    // A clip wholly outside its parent gets a zero size, not a negative one: left 150 and right
    // 110 give max(150, 110) - 150 = 0.
    record.screenRect = Rectf(left, top, std::max(left, right) - left, std::max(top, bottom) - top);
    record.physicalRect = r;
    // A clip that starts before its parent scrolls its content by the part cut off.
    record.scrollOffset = Vector2f(x < p.x ? s.x + (x - p.x) : s.x, y < p.y ? s.y + (y - p.y) : s.y);
    record.globalScrollOffset = Vector2f(record.scrollOffset.x + parent.globalScrollOffset.x,
                                         record.scrollOffset.y + parent.globalScrollOffset.y);
    // Resetting starts a new drawing origin at this clip's own content; otherwise the parent's
    // origin carries on, moved by o.
    record.renderOffset = resetOffset ? Vector2f(record.scrollOffset.x + left + o.x, record.scrollOffset.y + top + o.y)
                                      : Vector2f(parent.renderOffset.x + o.x, parent.renderOffset.y + o.y);
    m_Records.push_back(record);
    Apply(event, m_Records.back());
}

void GUIClipStack::Pop(InputEvent& event)
{
    // The top-level record may not be popped here; End removes it.
    if (m_Records.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Records.pop_back();
    Apply(event, m_Records.back());
}

void GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::Invert(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    // Both matrices change together, and only after the inversion succeeded, so the inverse stays
    // the inverse of the matrix in use.
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Records.empty())
        Apply(event, m_Records.back());
}

// Undoes the GUI matrix first, because the scroll offset and screen rectangle are in the space
// before that matrix.
Vector2f GUIClipStack::Unclip(Vector2f point) const
{
    if (m_Records.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRecord& top = m_Records.back();
    const Vector2f local = TransformGUIPoint(m_InverseMatrix, point);
    return Vector2f(local.x - top.scrollOffset.x - top.screenRect.x, local.y - top.scrollOffset.y - top.screenRect.y);
}

void GUIClipStack::Apply(InputEvent& event, const GUIClipRecord& top)
{
    event.m_MousePosition = Unclip(m_MousePosition);
    m_MouseInside = GUIRectContains(top.screenRect, TransformGUIPoint(m_InverseMatrix, m_MousePosition)) ? -1 : 0;
    // A scroll wheel's delta is the wheel's, not a movement of the pointer.
    if (event.m_Type != kEventScrollWheel)
        event.m_MouseDelta = Subtract(Unclip(m_MousePosition), Unclip(m_PreviousMousePosition));
    // The visible part in the clip's own coordinates: a scroll offset of -5 means that content
    // before 5 is cut off.
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.screenRect.width, top.screenRect.height);
    if (event.m_Type == kEventRepaint)
        LoadDeviceTransform(top);
}

// Folds the GUI matrix and the clip's placement into the projection. For the top-level clip on a
// target 800 wide, with an identity matrix and one pixel per point, the scale is 40000 / 800 = 50
// and x maps to 50x - 500000. The projection spans -500000 to -460000, so x = 0 falls on the left
// edge and x = 800 on the right.
void GUIClipStack::LoadDeviceTransform(const GUIClipRecord& top)
{
    const float w = std::max(top.screenRect.width, 0.0f);
    const float h = std::max(top.screenRect.height, 0.0f);
    const Vector2f d(top.screenRect.x - top.renderOffset.x, top.screenRect.y - top.renderOffset.y);
    const Vector2f target = GetTargetSize();
    const Vector2f scale(w / target.x, h / target.y);
    const Vector2f q = TransformGUIPoint(m_Matrix, d);
    Matrix4x4f placement;
    placement.SetScale(Vector3f(scale.x, scale.y, 1.0f));
    placement.Get(0, 3) = scale.x * q.x;
    placement.Get(1, 3) = scale.y * q.y;
    Matrix4x4f guiToClip;
    MultiplyMatrices4x4(placement, m_Matrix, guiToClip);

    GfxDevice& device = GetGfxDevice();
    SetViewportRect(device, Rectf(0.0f, 0.0f, target.x, target.y));
    Vector2f u = TransformGUIPoint(m_Matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    u = Vector2f(scale.x * u.x, scale.y * u.y);
    const float pixelsPerPoint = GetGUIState().m_PixelsPerPoint;
    // Top and bottom swap so that GUI y grows downward.
    Matrix4x4f projection;
    projection.SetOrtho(u.x, u.x + top.screenRect.width / pixelsPerPoint, u.y + top.screenRect.height / pixelsPerPoint,
                        u.y, -1.0f, 100.0f);
    projection *= guiToClip;
    ApplyHalfPixelOffset(true, projection);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    // The view stays identity because the projection already contains m_Matrix; setting it here
    // too would apply it twice.
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    // Uses m_VisibleRect, so Apply has to update that before calling this method.
    SetClipTextureMatrix(m_VisibleRect);
}

// Maps the rectangle onto the opaque middle of the mask. For x = 100 and width 350 the scale is
// 0.0025 and the offset -0.1875, so 100 lands on 0.0625 and 450 on 0.9375; points outside fall on
// the transparent border.
Matrix4x4f MakeClipTextureMatrix(const Rectf& r)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float sx = r.width > 0.0f ? 0.875f / r.width : infinity;
    const float sy = r.height > 0.0f ? 0.875f / r.height : infinity;
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 0.0625f - r.x * sx;
    m.Get(1, 3) = 0.0625f - r.y * sy;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

void SetClipTextureMatrix(const Rectf& rect)
{
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(kGUIClipTextureMatrixIndex, MakeClipTextureMatrix(rect));
}

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* existing = gClipTexture)
        return existing;
    Texture2D* texture = NewTextureFromCode<Texture2D>(kAwakeFromCode, kMemBaseObject);
    texture->SetHideFlags(kClipTextureHideFlags);
    texture->SetName("OrvexGUIClip");
    texture->InitTexture(kClipMaskSize, kClipMaskSize, kTexFormatAlpha8, 0, 1, -1, 0);
    texture->SetFilterMode(kPointFilter);
    // Clamping repeats the transparent border texels outward, so points far outside the rectangle
    // read zero alpha as well.
    texture->SetWrapMode(kClampWrap);
    uint8_t* alpha = texture->GetTextureData()->GetData();
    for (int y = 0; y < kClipMaskSize; ++y)
    {
        for (int x = 0; x < kClipMaskSize; ++x)
        {
            const bool border = x == 0 || y == 0 || x == kClipMaskSize - 1 || y == kClipMaskSize - 1;
            alpha[y * kClipMaskSize + x] = border ? 0 : 255;
        }
    }
    texture->UpdateImageDataDontTouchMipmap();
    // Later calls return this texture early, so the global shader binding below is made once per
    // created texture.
    gClipTexture = texture;
    FastPropertyName name;
    name.Init("_GUIClipTexture");
    SetGlobalTexture(texture, name);
    return texture;
}

// Only forgets the reference: the texture is not destroyed here, and the next GetGUIClipTexture
// call makes and binds a new one.
void ReleaseGUIClipTexture()
{
    gClipTexture = PPtr<Texture2D>();
}
