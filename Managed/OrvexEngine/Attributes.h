#pragma once

// The attributes that the engine API, the UI library and the game place on
// their classes, fields and methods, and the queries of them that the engine
// calls by name when components are added to game objects. Attribute
// objects are made by the runtime when they are asked for; their
// constructors only keep their arguments.

#include "Managed/OrvexEngine/Object.h"

namespace OrvexEngine
{
// A field serialized although it is not public.
class SerializeField : public System::Attribute
{
};

// Every field of the class serialized, public or not.
class SerializePrivateVariables : public System::Attribute
{
};

// Component types that adding the class's component to a game object adds
// first, when the game object has none of them.
class RequiresComponentAttribute : public System::Attribute
{
public:
    void _ctor(System::Type* requiredComponent) { m_Type0 = requiredComponent; }

    System::Type* m_Type0;
    System::Type* m_Type1;
    System::Type* m_Type2;
};

// At most one component of the class (or of its classes below) per game object.
class SingleInstanceComponentAttribute : public System::Attribute
{
};

// One object of the state machine behaviour class serves every animator
// that plays its controller, instead of a copy per animator.
class SharedBetweenAnimatorsAttribute : public System::Attribute
{
};

// The script runs in the editor too.
class EditModeExecutionAttribute : public System::Attribute
{
};

// The name the field had in data saved before it was renamed.
class FormerlySerializedAsAttribute : public System::Attribute
{
public:
    void _ctor(System::String* oldName) { m_oldName = oldName; }
    System::String* get_oldName() { return m_oldName; }

    System::String* m_oldName;
};

class ComponentMenuAttribute : public System::Attribute
{
public:
    void _ctor(System::String* menuName) { _ctor(menuName, 0); }
    void _ctor(System::String* menuName, int32_t order)
    {
        m_AddComponentMenu = menuName;
        m_Ordering = order;
    }

    System::String* m_AddComponentMenu;
    int32_t m_Ordering;
};

class FieldTooltipAttribute : public System::Attribute
{
public:
    void _ctor(System::String* tooltip) { this->tooltip = tooltip; }

    System::String* tooltip;
};

class FieldSpacingAttribute : public System::Attribute
{
public:
    void _ctor() { _ctor(8.0f); }
    void _ctor(float height) { this->height = height; }

    float height;
};

class FieldRangeAttribute : public System::Attribute
{
public:
    void _ctor(float min, float max)
    {
        this->min = min;
        this->max = max;
    }

    float min;
    float max;
};

class FieldLinesAttribute : public System::Attribute
{
public:
    void _ctor(int32_t minLines, int32_t maxLines)
    {
        this->minLines = minLines;
        this->maxLines = maxLines;
    }

    int32_t minLines;
    int32_t maxLines;
};

class StructOptionAttribute : public System::Attribute
{
public:
    void _ctor() { m_Option = 1; }
    // The named argument of `[StructOption(Option = n)]`.
    void set_Option(int32_t value) { m_Option = value; }

    int32_t m_Option;
};

class ParameterDefaultAttribute : public System::Attribute
{
public:
    void _ctor(System::Object* value) { m_Value = value; }
    // Equal to another such attribute whose value equals this one's, or when
    // both values are null.
    bool Equals(System::Object* obj) override;
    int32_t GetHashCode() override;

    System::Object* m_Value;
};

class EnumNameAttribute : public System::Attribute
{
public:
    // The enumeration value's text form.
    void _ctor(System::Object* enumValue) { m_Name = Moxtar::NotNull(enumValue)->ToString(); }
    void _ctor(System::String* name) { m_Name = name; }
    System::String* ToString() override { return m_Name; }

    System::String* m_Name;
};

// Marks a generic parameter with a type; the type is not kept.
class TypeArgumentMarkerAttribute : public System::Attribute
{
public:
    void _ctor(System::Type*) {}
};

// The component attribute queries the engine finds by name.
class AttributeHelperEngine : public System::Object
{
public:
    // The most basic class of `type` up to MoxtarBehaviour (excluded) that
    // carries its own SingleInstanceComponentAttribute, or null.
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
    // The component types the class and its bases up to MoxtarBehaviour
    // require. A class deriving straight from MoxtarBehaviour with one such
    // attribute gives that attribute's three slots, nulls included; otherwise
    // the non-null slots of every attribute, class by class from `klass` up.
    // Null when there are none.
    static Moxtar::Array<System::Type*>* GetRequiredComponents(System::Type* klass);
    static bool CheckIsEditorScript(System::Type* klass);

    // What the class's static constructor makes: one array of one element
    // for each of the three component attribute classes.
    static inline Moxtar::Array<SingleInstanceComponentAttribute*>* s_SingleInstanceComponentArray = nullptr;
    static inline Moxtar::Array<EditModeExecutionAttribute*>* s_EditModeExecutionArray = nullptr;
    static inline Moxtar::Array<RequiresComponentAttribute*>* s_RequiresComponentArray = nullptr;

private:
    static void EnsureClassInitialized();
};
} // namespace OrvexEngine
