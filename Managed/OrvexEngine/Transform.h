#pragma once

#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/Delegate.h"

namespace OrvexEngine
{
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};

// The hierarchy component: position, rotation and scale, the parent and the
// children in sibling order.
class Transform : public Component
{
public:
    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    // The world rotation as angles in degrees, as Quaternion's are.
    Vector3 get_eulerAngles() { return get_rotation().get_eulerAngles(); }
    void set_eulerAngles(Vector3 value) { set_rotation(Quaternion::Euler(value.x, value.y, value.z)); }
    Vector3 get_forward() { return get_rotation() * Vector3{0, 0, 1}; }
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Matrix4x4 get_worldToLocalMatrix();

    Transform* get_parent() { return get_parentInternal(); }
    void set_parent(Transform* value);
    Transform* get_parentInternal();
    void set_parentInternal(Transform* value);
    void SetParent(Transform* parent) { SetParent(parent, true); }
    void SetParent(Transform* parent, bool worldPositionStays);

    void Translate(Vector3 translation, Space relativeTo = Space::Self);
    void Translate(float x, float y, float z, Space relativeTo = Space::Self)
    {
        Translate(Vector3{x, y, z}, relativeTo);
    }
    Vector3 TransformDirection(Vector3 direction);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);

    int32_t get_childCount();
    Transform* GetChild(int32_t index);
    void SetAsFirstSibling();
    void SetSiblingIndex(int32_t index);
    int32_t GetSiblingIndex();
    bool IsChildOf(Transform* parent);
    System::Collections::IEnumerator* GetEnumerator();

    // Walks the children by index, reading the count at each step.
    class Enumerator : public System::Object, public System::Collections::IEnumerator
    {
    public:
        void _ctor(Transform* outer)
        {
            this->outer = outer;
            currentIndex = -1;
        }
        // The count is read first: a null or destroyed transform raises
        // before the index moves.
        bool MoveNext() override
        {
            const int32_t childCount = Moxtar::NotNull(outer)->get_childCount();
            return ++currentIndex < childCount;
        }
        System::Object* get_Current() override { return Moxtar::NotNull(outer)->GetChild(currentIndex); }
        void Reset() override { currentIndex = -1; }

        Transform* outer;
        int32_t currentIndex;
    };
};

// The transform of a UI element: its rectangle within the parent's.
class RectTransform : public Transform
{
public:
    // Asked to set again the values that layout code drives on a transform.
    class DrivenPropertiesHandler : public Moxtar::TypedDelegate<DrivenPropertiesHandler, void(RectTransform*)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);

    // Moves one corner's offset from its anchor, keeping the opposite corner.
    void set_offsetMin(Vector2 value);
    void set_offsetMax(Vector2 value);
    // Anchors the element to one parent edge (0 left, 1 right, 2 top, 3
    // bottom; others count as left) at inset from it, with size along that axis.
    void SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size);
    // The size along axis 0 (horizontal) or 1 (vertical), anchors unchanged.
    void SetSizeWithCurrentAnchors(int32_t axis, float size);
    // The parent's rectangle size; zero when the parent is no live rect transform.
    Vector2 GetParentSize();
    // Lower-left, upper-left, upper-right, lower-right; an array of fewer
    // than four is logged and left as it is.
    void GetLocalCorners(Moxtar::Array<Vector3>* fourCornersArray);
    void GetWorldCorners(Moxtar::Array<Vector3>* fourCornersArray);

    static void add_drivenPropertiesHandler(DrivenPropertiesHandler* value);
    static void remove_drivenPropertiesHandler(DrivenPropertiesHandler* value);
    // The engine calls this by name after a rect transform is loaded and
    // when it is deactivated.
    static void SendReapplyDrivenProperties(RectTransform* driven);

    static DrivenPropertiesHandler* drivenPropertiesHandler;
};

// Where layout code declares the transform values it drives. Nothing reads
// the declarations, so it keeps none.
struct DrivenPropertiesTracker
{
    void Add(Object* /*driver*/, RectTransform* /*rectTransform*/, int32_t /*properties*/) {}
    void Clear() {}
};
} // namespace OrvexEngine
