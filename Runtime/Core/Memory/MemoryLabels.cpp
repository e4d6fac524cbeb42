/*
 * Turns a label into the text printed for it in reports, by a bounds-checked lookup in a table
 * indexed by the label's number.
 */
#include "Runtime/Core/Memory/MemoryLabels.h"

namespace
{
// The order must match the MemoryLabel enum: kMemNewDelete is 2, so entry 2 is "NewDelete". A
// label added in the middle of the enum needs its name at the same place here. Too many names fail
// to compile, but too few would leave null pointers at the end.
const char* const kMemoryLabelNames[kMemLabelCount] = {
    "Default", "Permanent", "NewDelete", "MallocFree", "Thread", "PVS", "Manager", "DynamicGeometry",
    "VertexData", "ImmediateGeometry", "Geometry", "BatchedGeometry", "Particles", "Texture", "Shader",
    "TextureCache", "GfxDevice", "GfxThread", "Animation", "Audio", "AudioData", "AudioProcessing", "AudioTemp",
    "FMOD", "FMODStream", "FMODSample", "FMODExtraDSP", "Font", "Physics", "Physics2D", "Serialization", "Input",
    "IO", "IO2", "ThreadStack", "JobScheduler", "TextAsset", "GarbageCollector", "GLib", "GLibImage", "Moxtar",
    "MoxtarCode", "ScriptingNativeRuntime", "BaseObject", "Resource", "Renderer", "Transform", "File", "Network",
    "WebCam", "Profiler", "MemoryProfiler", "MemoryProfilerString", "Culling", "Skinning", "Terrain",
    "TerrainPhysics", "Shadow", "STL", "String", "StaticString", "DynamicArray", "UTF16String", "Utility", "Curl",
    "PoolAlloc", "AI", "AssetServerCache", "TypeTree", "ScriptManager", "Substance", "Sprites", "GI", "Onet",
    "ClusterRenderer", "ClusterInput", "Director", "GPUMemory", "CloudService", "WebRequest", "VR",
    "SceneManager", "EditorGui", "EditorUtility", "VersionControl", "UndoBuffer", "Undo", "AssetDatabase",
    "StreamingManager", "PreviewImage", "AssetImporter", "FBXImporter", "EditorGi", "Yaml", "(reserved)",
    "CADImporter", "OrvexConnect", "TempAlloc", "WebViewCallback", "TempJobAlloc", "TempOverflow",
    "PS3VideoMemory", "PS3RingBuffers", "PS3RSXBuffers", "PS3DelayedRelease", "PSP2GXMBuffers",
    "PSP2GXMVertexData", "PS4ShaderUcode", "WinRTTLS", "XboxOneGpuMemory", "GIS", "WiiUMP4", "CafeOSDynLoad",
    "InvalidAlloc", "SketchUp",
};
}

const char* GetMemoryLabelName(MemoryLabel label)
{
    // Both ends are checked before indexing: label 114 gives "SketchUp", while 115, the first
    // custom label, and negative values give "Custom".
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemoryLabelNames[label];
}
