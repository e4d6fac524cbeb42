#pragma once

#include "Runtime/GfxDevice/GfxRenderStates.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

class GLDispatchGLES;

// The device's state objects on this back end: the description followed by
// its GL translation, made once per distinct description.
struct DeviceBlendStateGLES : DeviceBlendState
{
    uint32_t srcColor = 0;
    uint32_t dstColor = 0;
    uint32_t srcAlpha = 0;
    uint32_t dstAlpha = 0;
    uint32_t colorEquation = 0;
    uint32_t alphaEquation = 0;
    // Bit 0: min or max used; bit 1: an advanced equation used.
    uint32_t flags = 0;
};

struct DeviceDepthStateGLES : DeviceDepthState
{
    uint32_t function = 0;
};

struct DeviceStencilStateGLES : DeviceStencilState
{
    // Function, fail, depth-fail and pass operations; front then back.
    uint32_t front[4] = {};
    uint32_t back[4] = {};
};

DeviceBlendStateGLES TranslateBlendState(const GfxBlendState& description);
DeviceDepthStateGLES TranslateDepthState(const GfxDepthState& description);
DeviceStencilStateGLES TranslateStencilState(const GfxStencilState& description);

// The description of the state that writes no colour: write mask 0, or on a
// driver that ignores an all-off colour mask, every channel written with the
// factors Zero and One, which leave the target as it was.
GfxBlendState ColorWritesOffBlendState(bool ignoresAllOffColorMask);

// The state objects of one device and the ones currently applied. Applying
// the object that is already current makes no GL call, and a change touches
// only the GL state that differs from the previous object.
class GLRenderStatesGLES
{
public:
    explicit GLRenderStatesGLES(GLDispatchGLES& dispatch) : m_Dispatch(dispatch) {}

    const DeviceBlendStateGLES* CreateBlendState(const GfxBlendState& description);
    const DeviceDepthStateGLES* CreateDepthState(const GfxDepthState& description);
    const DeviceStencilStateGLES* CreateStencilState(const GfxStencilState& description);
    const DeviceRasterState* CreateRasterState(const GfxRasterState& description);

    void SetBlendState(const DeviceBlendStateGLES* state);
    void SetDepthState(const DeviceDepthStateGLES* state);
    void SetStencilState(const DeviceStencilStateGLES* state, int reference);
    void SetRasterState(const DeviceRasterState* state);
    // Forgets what is applied, so the next set of each kind reaches GL in full.
    void Invalidate();

private:
    template<class Description>
    struct BytesLess
    {
        bool operator()(const Description& a, const Description& b) const
        {
            return std::memcmp(&a, &b, sizeof(Description)) < 0;
        }
    };
    template<class Description, class Object>
    using StateMap = std::map<Description, std::unique_ptr<Object>, BytesLess<Description>>;

    GLDispatchGLES& m_Dispatch;
    StateMap<GfxBlendState, DeviceBlendStateGLES> m_BlendStates;
    StateMap<GfxDepthState, DeviceDepthStateGLES> m_DepthStates;
    StateMap<GfxStencilState, DeviceStencilStateGLES> m_StencilStates;
    StateMap<GfxRasterState, DeviceRasterState> m_RasterStates;
    const DeviceBlendStateGLES* m_Blend = nullptr;
    const DeviceDepthStateGLES* m_Depth = nullptr;
    const DeviceStencilStateGLES* m_Stencil = nullptr;
    int m_StencilReference = -1;
    const DeviceRasterState* m_Raster = nullptr;
};
