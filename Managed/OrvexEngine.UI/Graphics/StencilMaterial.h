#pragma once

// Stencil masking works through materials: copies of a graphic's material
// with stencil settings, shared through a reference-counted cache, and the
// walks that find how many masks lie above a transform.

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/Material.h"
#include "Platform/Moxtar/Collections.h"

namespace OrvexEngine
{
class Component;
class Transform;
} // namespace OrvexEngine

namespace OrvexEngine::UI
{
// The values the graphics device reads from the stencil properties.
enum class StencilOp : int32_t
{
    Keep = 0,
    Zero = 1,
    Replace = 2,
};

enum class CompareFunction : int32_t
{
    Equal = 3,
    Always = 8,
};

enum class ColorWriteMask : int32_t
{
    None = 0,
    All = 15,
};

class StencilMaterial : public System::Object
{
public:
    class MatEntry : public System::Object
    {
    public:
        void _ctor() { compareFunction = CompareFunction::Always; }

        Material* baseMat;
        Material* customMat;
        int32_t count;
        int32_t stencilId;
        StencilOp operation;
        CompareFunction compareFunction;
        int32_t readMask;
        int32_t writeMask;
        bool useAlphaClip;
        ColorWriteMask colorMask;
    };

    // Kept for old callers: makes nothing.
    [[deprecated("Use Material.Add instead.")]] static Material* Add(Material* /*baseMat*/, int32_t /*stencilID*/)
    {
        return nullptr;
    }
    // Read and write masks 255.
    static Material* Add(Material* baseMat, int32_t stencilID, StencilOp operation, CompareFunction compareFunction,
                         ColorWriteMask colorWriteMask);
    // The shared copy of baseMat with these settings, one use more; baseMat
    // itself when no copy is needed or it lacks a stencil property.
    static Material* Add(Material* baseMat, int32_t stencilID, StencilOp operation, CompareFunction compareFunction,
                         ColorWriteMask colorWriteMask, int32_t readMask, int32_t writeMask);
    // One use less; the copy is destroyed with its last use.
    static void Remove(Material* customMat);
    static void ClearAll();

    static System::Collections::Generic::List<MatEntry*>* get_list();
    static System::Collections::Generic::List<MatEntry*>* m_List;
};

class IClippable;
class IClipper;
class RectMask2D;

class MaskUtilities : public System::Object
{
public:
    // Every maskable component below the mask's object recalculates its masking.
    static void NotifyStencilStateChanged(Component* mask);
    // Every clippable component below the mask's object finds its clip parent again.
    static void Notify2DMaskStateChanged(Component* mask);
    // The nearest canvas above that overrides sorting, else the highest canvas.
    static Transform* FindRootSortOverrideCanvas(Transform* start);
    // The number of active masks above the transform, up to and with stopAfter.
    static int32_t GetStencilDepth(Transform* transform, Transform* stopAfter);
    // The first active rect mask above the clippable, up to its canvas.
    static RectMask2D* GetRectMaskForClippable(IClippable* transform);
    // The active rect masks at and above the clipper, up to its canvas.
    static void GetRectMasksForClip(RectMask2D* clipper, System::Collections::Generic::List<RectMask2D*>* masks);
};

class Misc : public System::Object
{
public:
    static void Destroy(OrvexEngine::Object* obj);
    static void DestroyImmediate(OrvexEngine::Object* obj);
};
} // namespace OrvexEngine::UI
