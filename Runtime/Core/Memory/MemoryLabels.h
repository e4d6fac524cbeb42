#pragma once

#include <cstdint>

// What a block of memory is for. Labels 0..114 are fixed; labels from
// kMemLabelCount on are custom labels served through the manager's custom table.
enum MemoryLabel : int32_t
{
    kMemDefault, kMemPermanent, kMemNewDelete, kMemMallocFree, kMemThread, kMemPVS, kMemManager,
    kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry,
    kMemParticles, kMemTexture, kMemShader, kMemTextureCache, kMemGfxDevice, kMemGfxThread, kMemAnimation,
    kMemAudio, kMemAudioData, kMemAudioProcessing, kMemAudioTemp, kMemFMOD, kMemFMODStream, kMemFMODSample,
    kMemFMODExtraDSP, kMemFont, kMemPhysics, kMemPhysics2D, kMemSerialization, kMemInput, kMemIO, kMemIO2,
    kMemThreadStack, kMemJobScheduler, kMemTextAsset, kMemGarbageCollector, kMemGLib, kMemGLibImage,
    kMemMoxtar, kMemMoxtarCode, kMemScriptingNativeRuntime, kMemBaseObject, kMemResource, kMemRenderer,
    kMemTransform, kMemFile, kMemNetwork, kMemWebCam, kMemProfiler, kMemMemoryProfiler,
    kMemMemoryProfilerString, kMemCulling, kMemSkinning, kMemTerrain, kMemTerrainPhysics, kMemShadow, kMemSTL,
    kMemString, kMemStaticString, kMemDynamicArray, kMemUTF16String, kMemUtility, kMemCurl, kMemPoolAlloc,
    kMemAI, kMemAssetServerCache, kMemTypeTree, kMemScriptManager, kMemSubstance, kMemSprites, kMemGI,
    kMemOnet, kMemClusterRenderer, kMemClusterInput, kMemDirector, kMemGPUMemory, kMemCloudService,
    kMemWebRequest, kMemVR, kMemSceneManager, kMemEditorGui, kMemEditorUtility, kMemVersionControl,
    kMemUndoBuffer, kMemUndo, kMemAssetDatabase, kMemStreamingManager, kMemPreviewImage, kMemAssetImporter,
    kMemFBXImporter, kMemEditorGi, kMemYaml, kMemReserved94, kMemCADImporter, kMemOrvexConnect, kMemTempAlloc,
    kMemWebViewCallback, kMemTempJobAlloc, kMemTempOverflow, kMemPS3VideoMemory, kMemPS3RingBuffers,
    kMemPS3RSXBuffers, kMemPS3DelayedRelease, kMemPSP2GXMBuffers, kMemPSP2GXMVertexData, kMemPS4ShaderUcode,
    kMemWinRTTLS, kMemXboxOneGpuMemory, kMemGIS, kMemWiiUMP4, kMemCafeOSDynLoad, kMemInvalidAlloc, kMemSketchUp,
    kMemLabelCount
};

static_assert(kMemLabelCount == 115, "the fixed labels are numbered 0..114");

// Number of custom labels the manager can serve (labels kMemLabelCount ..).
constexpr int kMemCustomLabelCount = 512;

// Allocation options.
enum AllocateOptions : int
{
    kAllocateOptionNone = 0,
    // A null result is returned silently instead of making the out-of-memory report.
    kAllocateMayFail = 1,
};

// The printed name of a label: the fixed name, or "Custom" above the fixed range.
const char* GetMemoryLabelName(MemoryLabel label);
