#pragma once

// The natives of canvases, canvas renderers, fonts and text generators called
// by their registered names, as the script classes call them, on canvases of
// a 640 x 1136 screen with the canvas manager and FreeType.

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasBatching.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Text/TextGeneratorData.h"

#include <vector>

namespace ScriptingTests
{
// The script object of a native object, made on first use.
inline ScriptObject* ScriptOf(::Object& object)
{
    return GetOrCreateScriptObject(&object);
}

inline ScriptObject* ScriptOf(::Object* object)
{
    return GetOrCreateScriptObject(object);
}

// The native registered under the name, as a compiled wrapper resolves it.
template<class Signature>
Signature* NativeCall(const char* name)
{
    return reinterpret_cast<Signature*>(const_cast<void*>(ResolveRequiredInternalCall(name)));
}

// What a text generator's script object is to its natives: the native block
// in its first field.
class TextGeneratorHolder : public System::Object
{
public:
    void* m_Ptr;
};

// The script CharacterInfo as it crosses: fourteen words.
struct CharacterInfoRecord
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    bool flipped;
    int32_t ascent;
};

template<class T>
using ScriptList = System::Collections::Generic::List<T>;

// A list of `count` default elements whose backing array holds `capacity`.
template<class T>
ScriptList<T>* NewList(int count, int capacity)
{
    ScriptList<T>* list = ScriptList<T>::New();
    list->_items = Moxtar::Array<T>::New(capacity);
    list->_size = count;
    return list;
}

class UIApiTest : public ScriptingTest
{
protected:
    static constexpr int kScreenWidth = 640;
    static constexpr int kScreenHeight = 1136;

    void SetUp() override;
    void TearDown() override;

    // An active object with a rect transform, a root unless a parent is given;
    // the roots are destroyed after the test.
    ::GameObject& MakeUIObject(const char* name, ::GameObject* parent = nullptr);
    template<class T>
    T& AddComponent(::GameObject& object, const char* className)
    {
        return *static_cast<T*>(AddComponentByNameForTest(object, className));
    }
    UI::Canvas& MakeCanvas(int renderMode);
    // A new text generator's script object with its native block, kept and
    // disposed of after the test.
    TextGeneratorHolder* NewTextGenerator();
    // An asset destroyed after the test.
    template<class T>
    T& MakeAsset()
    {
        return *static_cast<T*>(MakeAssetOfClass(T::kClassID));
    }

    std::vector<::Object*> m_Assets;

private:
    ::Object* AddComponentByNameForTest(::GameObject& object, const char* className);
    ::Object* MakeAssetOfClass(int classID);

    std::vector<::GameObject*> m_Roots;
    std::vector<ScriptGCHandle> m_Generators;
    bool m_MadeCameraManager = false;
    bool m_MadeCanvasManager = false;
};
} // namespace ScriptingTests
