/*
 * Keeps a shared cache of material copies carrying stencil, color mask and alpha clip settings,
 * and walks the transform hierarchy for masking. Add looks in m_List for an entry with the same
 * settings and counts one more use, or makes a new copy; Remove takes one use back and destroys
 * the copy at zero, so each Add that returned a copy needs one Remove. MaskUtilities walks upwards
 * to find canvases and count masks, and downwards to make maskable and clippable components
 * recalculate. Misc chooses how an object is destroyed from whether the application is playing or
 * runs in the editor.
 */
#include "Managed/OrvexEngine.UI/Graphics/StencilMaterial.h"

#include "Managed/OrvexEngine.UI/Core/ObjectPool.h"
#include "Managed/OrvexEngine.UI/Graphics/MaskableGraphic.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine::UI
{
namespace
{
using MatEntry = StencilMaterial::MatEntry;

const auto s_StencilOp = Moxtar::ClassBuilder<StencilOp>(kUIAssemblyName, kUINamespace, "StencilOp");
const auto s_CompareFunction = Moxtar::ClassBuilder<CompareFunction>(kUIAssemblyName, kUINamespace, "CompareFunction");
const auto s_ColorWriteMask = Moxtar::ClassBuilder<ColorWriteMask>(kUIAssemblyName, kUINamespace, "ColorWriteMask");
const auto s_MatEntry = Moxtar::ClassBuilder<MatEntry>(kUIAssemblyName, kUINamespace, "MatEntry")
                            .DeclaredIn<StencilMaterial>()
                            .Field("baseMat", &MatEntry::baseMat)
                            .Field("customMat", &MatEntry::customMat)
                            .Field("count", &MatEntry::count)
                            .Field("stencilId", &MatEntry::stencilId)
                            .Field("operation", &MatEntry::operation)
                            .Field("compareFunction", &MatEntry::compareFunction)
                            .Field("readMask", &MatEntry::readMask)
                            .Field("writeMask", &MatEntry::writeMask)
                            .Field("useAlphaClip", &MatEntry::useAlphaClip)
                            .Field("colorMask", &MatEntry::colorMask)
                            .Constructor<&MatEntry::_ctor>();
const auto s_StencilMaterial = Moxtar::ClassBuilder<StencilMaterial>(kUIAssemblyName, kUINamespace, "StencilMaterial")
                                   .StaticField("m_List", &StencilMaterial::m_List, Moxtar::kFieldPrivate);
const auto s_MaskUtilities = Moxtar::ClassBuilder<MaskUtilities>(kUIAssemblyName, kUINamespace, "MaskUtilities");
const auto s_Misc = Moxtar::ClassBuilder<Misc>(kUIAssemblyName, kUINamespace, "Misc");

// The stencil properties of the UI shader, in the order a material must have them.
constexpr const char16_t* kStencilProperties[] = {u"_StencilId",       u"_StencilOperation", u"_StencilCompare",
                                                  u"_StencilReadMask", u"_StencilWriteMask", u"_ColorWriteMask"};
// Kept out of the array above because Add does not demand it: a material without this property
// still gets a copy.
constexpr const char16_t* kUseAlphaClipProperty = u"_UseAlphaClip";

// Every component of the object's active descendants, its own excluded.
template<class I, auto Notify>
void NotifyBelow(Component* mask)
{
    auto* components = ListPool<Component*>::Get();
    mask->GetComponentsInChildren<Component>(components);
    GameObject* own = mask->get_gameObject();
    for (int32_t i = 0; i < components->get_Count(); ++i)
    {
        Component* component = (*components)[i];
        // The search starts at the mask's own object, so its components are in the list too and
        // must be skipped, or the mask would notify itself.
        if (component == nullptr || OrvexEngine::Object::op_Equality(component->get_gameObject(), own))
            continue;
        if (auto* target = Moxtar::ObjectCast<I*>(component))
            Notify(target);
    }
    // Released only after the last callback has returned, since the loop reads the list until
    // then.
    ListPool<Component*>::Release(components);
}
} // namespace

System::Collections::Generic::List<MatEntry*>* StencilMaterial::m_List = nullptr;

// Creates the list on first use, so callers need no null check; ClearAll empties it but keeps the
// same list.
System::Collections::Generic::List<MatEntry*>* StencilMaterial::get_list()
{
    if (m_List == nullptr)
        m_List = System::Collections::Generic::List<MatEntry*>::New();
    return m_List;
}

Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID, StencilOp operation,
                               CompareFunction compareFunction, ColorWriteMask colorWriteMask)
{
    // With a write mask of 255, the alpha clip setting depends on the operation alone.
    return Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
}

Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID, StencilOp operation,
                               CompareFunction compareFunction, ColorWriteMask colorWriteMask, int32_t readMask,
                               int32_t writeMask)
{
    // Both conditions must hold to skip the copy: id 0 with ColorWriteMask::None still gets one,
    // because the color mask has to be changed. A null or destroyed base comes straight back.
    if ((stencilID <= 0 && colorWriteMask == ColorWriteMask::All) || !OrvexEngine::Object::op_Implicit(baseMat))
        return baseMat;
    for (const char16_t* property : kStencilProperties)
    {
        // Checked before the cache is touched, so a material lacking one of these properties
        // leaves no entry behind; only the first one missing is logged.
        if (!baseMat->HasProperty(Moxtar::NewString(property)))
        {
            Debug::LogWarning(Moxtar::Format(u"Material {0} has no {1} property: it draws without stencil masking."_s,
                                             baseMat->get_name(), Moxtar::NewString(property)),
                              baseMat);
            return baseMat;
        }
    }
    auto* list = get_list();
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        MatEntry* entry = (*list)[i];
        // useAlphaClip is not compared because it follows from operation and writeMask, which are.
        // A new setting written to the copy has to join this test, or callers with different
        // values would share one material.
        if (OrvexEngine::Object::op_Equality(entry->baseMat, baseMat) && entry->stencilId == stencilID &&
            entry->operation == operation && entry->compareFunction == compareFunction && entry->readMask == readMask &&
            entry->writeMask == writeMask && entry->colorMask == colorWriteMask)
        {
            ++entry->count;
            return entry->customMat;
        }
    }

    auto* newEnt = Moxtar::New<MatEntry>();
    newEnt->count = 1;
    newEnt->baseMat = baseMat;
    newEnt->customMat = Moxtar::New<Material>(baseMat);
    newEnt->customMat->set_hideFlags(61);
    newEnt->stencilId = stencilID;
    newEnt->operation = operation;
    newEnt->compareFunction = compareFunction;
    newEnt->readMask = readMask;
    newEnt->writeMask = writeMask;
    newEnt->colorMask = colorWriteMask;
    // True only when the stencil buffer can be changed: Replace with write mask 255 gives true,
    // Keep or write mask 0 gives false. It is set before the name is built, which includes it.
    newEnt->useAlphaClip = operation != StencilOp::Keep && writeMask > 0;
    newEnt->customMat->set_name(Moxtar::Format(
        u"Stencil Id:{0}, Op:{1}, Comp:{2}, WriteMask:{3}, ReadMask:{4}, ColorMask:{5} AlphaClip:{6} ({7})"_s,
        stencilID, int32_t(operation), int32_t(compareFunction), writeMask, readMask, int32_t(colorWriteMask),
        newEnt->useAlphaClip, baseMat->get_name()));
    Material* custom = newEnt->customMat;
    // Indexes 0 to 5 follow the order of kStencilProperties, so reordering that array means
    // changing these calls.
    custom->SetInt(Moxtar::NewString(kStencilProperties[0]), stencilID);
    custom->SetInt(Moxtar::NewString(kStencilProperties[1]), int32_t(operation));
    custom->SetInt(Moxtar::NewString(kStencilProperties[2]), int32_t(compareFunction));
    custom->SetInt(Moxtar::NewString(kStencilProperties[3]), readMask);
    custom->SetInt(Moxtar::NewString(kStencilProperties[4]), writeMask);
    custom->SetInt(Moxtar::NewString(kStencilProperties[5]), int32_t(colorWriteMask));
    custom->SetInt(Moxtar::NewString(kUseAlphaClipProperty), newEnt->useAlphaClip ? 1 : 0);
    list->Add(newEnt);
    return custom;
}

// Searches by the copy, not the base, so a material that no entry holds as its copy is left alone.
// After two Adds with equal settings the count is 2: the first Remove lowers it to 1, the second
// destroys the copy.
void StencilMaterial::Remove(Material* customMat)
{
    if (!OrvexEngine::Object::op_Implicit(customMat))
        return;
    auto* list = get_list();
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        MatEntry* entry = (*list)[i];
        if (!OrvexEngine::Object::op_Equality(entry->customMat, customMat))
            continue;
        if (--entry->count == 0)
        {
            Misc::DestroyImmediate(entry->customMat);
            entry->baseMat = nullptr;
            list->RemoveAt(i);
        }
        // Leaving at once matters after RemoveAt, which has shifted the later entries down by one.
        return;
    }
}

// Ignores the use counts: copies still held by callers are destroyed too, and a later Remove for
// one finds no entry.
void StencilMaterial::ClearAll()
{
    auto* list = get_list();
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        MatEntry* entry = (*list)[i];
        Misc::DestroyImmediate(entry->customMat);
        entry->baseMat = nullptr;
    }
    list->Clear();
}

void MaskUtilities::NotifyStencilStateChanged(Component* mask)
{
    NotifyBelow<IMaskable, [](IMaskable* maskable) { maskable->RecalculateMasking(); }>(mask);
}

void MaskUtilities::Notify2DMaskStateChanged(Component* mask)
{
    NotifyBelow<IClippable, [](IClippable* clippable) { clippable->RecalculateClipping(); }>(mask);
}

// The walk begins at start itself and overwrites highest at each canvas, so the last one kept is
// nearest the root. With canvases A above B above C and only B overriding sorting, a start below C
// returns B; with no override it returns A. Without a canvas the result is null.
Transform* MaskUtilities::FindRootSortOverrideCanvas(Transform* start)
{
    Transform* highest = nullptr;
    for (Transform* t = start; t != nullptr; t = t->get_parent())
    {
        auto* canvas = t->GetComponent<Canvas>();
        if (canvas == nullptr)
            continue;
        if (canvas->get_overrideSorting())
            return t;
        highest = t;
    }
    return highest;
}

// A mask on the transform itself is not counted, since the walk begins at its parent. If stopAfter
// is not among the ancestors, the walk goes on to the root.
int32_t MaskUtilities::GetStencilDepth(Transform* transform, Transform* stopAfter)
{
    int32_t depth = 0;
    if (transform == stopAfter)
        return depth;
    auto* masks = ListPool<Mask*>::Get();
    for (Transform* t = transform->get_parent(); t != nullptr; t = t->get_parent())
    {
        t->GetComponents<Mask>(masks);
        for (int32_t i = 0; i < masks->get_Count(); ++i)
        {
            Mask* mask = (*masks)[i];
            if (mask != nullptr && mask->IsActive() && OrvexEngine::Object::op_Implicit(mask->get_graphic()) &&
                mask->get_graphic()->IsActive())
            {
                ++depth;
                // One object adds at most one level, however many active masks it has.
                break;
            }
        }
        // Tested after the masks are counted, so that a mask on stopAfter itself is included.
        if (t == stopAfter)
            break;
    }
    ListPool<Mask*>::Release(masks);
    return depth;
}

void Misc::Destroy(OrvexEngine::Object* obj)
{
    if (obj == nullptr)
        return;
    if (!Application::get_isPlaying())
    {
        OrvexEngine::Object::DestroyImmediate(obj);
        return;
    }
    // Taking the object from its parent first means the parent no longer lists it as a child,
    // whenever the engine completes the destruction.
    if (auto* go = Moxtar::As<GameObject>(obj))
        go->get_transform()->set_parent(nullptr);
    OrvexEngine::Object::Destroy(obj);
}

// Immediate only in the editor; elsewhere it falls back to Object::Destroy, so callers should not
// rely on the object being gone on return.
void Misc::DestroyImmediate(OrvexEngine::Object* obj)
{
    if (obj == nullptr)
        return;
    if (Application::get_isEditor())
        OrvexEngine::Object::DestroyImmediate(obj);
    else
        OrvexEngine::Object::Destroy(obj);
}
} // namespace OrvexEngine::UI
