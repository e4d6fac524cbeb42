#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

#include <vector>

struct InputEvent;
class Texture2D;

// Whether the point lies in the rectangle: its left and top edges are in,
// its right and bottom edges out.
inline bool GUIRectContains(const Rectf& rect, Vector2f point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// One clip of the stack: where it lies on screen (already cut to its parent)
// and the offsets its content is drawn with.
struct GUIClipRecord
{
    Rectf screenRect;
    Rectf physicalRect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

// Turns GUI coordinates (pixels from the top left, y down) into device
// coordinates and keeps drawing inside the current clip: for every event it
// rewrites the mouse into the innermost clip's coordinates, on repaint it
// loads the GUI projection, and it publishes the visible rectangle as the
// texture matrix the GUI shaders cut with.
class GUIClipStack
{
public:
    GUIClipStack();

    void Begin(InputEvent& event);
    // Reports an unbalanced stack unless the event is ignored or used.
    void End(InputEvent& event);
    void Push(InputEvent& event, const Rectf& rect, Vector2f scrollOffset, Vector2f renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    // Empties the stack without the balance check, after GUI code raised.
    void Clear() { m_Records.clear(); }
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    // An absolute GUI point in the current clip's coordinates.
    Vector2f Unclip(Vector2f point) const;

    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInside() const { return m_MouseInside != 0; }
    size_t GetCount() const { return m_Records.size(); }
    const GUIClipRecord& GetTop() const { return m_Records.back(); }

private:
    void Apply(InputEvent& event, const GUIClipRecord& top);
    void LoadDeviceTransform(const GUIClipRecord& top);

    std::vector<GUIClipRecord> m_Records;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_MousePosition;
    Vector2f m_PreviousMousePosition;
    Rectf m_VisibleRect;
    int m_MouseInside = 0;
};

// The matrix applied to (x, y, 0, 1) with the division by w; (0, 0) when w
// is too close to 0.
Vector2f TransformGUIPoint(const Matrix4x4f& matrix, Vector2f point);
// Maps the rectangle onto texture coordinates 1/16 to 15/16 of the clip mask
// and writes it into the device's "_GUIClipTextureMatrix".
void SetClipTextureMatrix(const Rectf& rect);
Matrix4x4f MakeClipTextureMatrix(const Rectf& rect);
// The hidden 16 x 16 alpha mask "OrvexGUIClip", transparent on its border;
// made on first use and published as the global "_GUIClipTexture".
Texture2D* GetGUIClipTexture();
// Forgets the mask at module shutdown (the object goes with the others).
void ReleaseGUIClipTexture();
