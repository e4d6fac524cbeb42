// Sprite drawing. On the software rasterizer a frame of 1,000 tinted sprites
// of one 4 x 4 texture is drawn by the sprite renderers' batches (the pass
// set by the default sprite shader's material) and by a plain GLES program
// that transforms the same quads on the CPU, uploads them and draws them with
// one call. A third frame goes through the camera walk once the camera's
// render path draws renderers. On the null device the CPU cost of batching
// 1,000 sprites is measured against writing their vertices directly.
#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/GLESBenchmarkSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteBatching.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/DynamicVBO.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Draws the same grid of tinted quads in several ways and sets each engine path against a
// hand-written one. SpritePlacement, SpriteTint and TexelColors feed both sides, so the work being
// compared is alike. SpriteSet builds the engine's objects on whichever device is installed and
// must be destroyed before that device is removed. On the software rasterizer the frames end with
// a wait for the GPU; on the null device an arena buffer takes the vertices and draws do nothing,
// which leaves the CPU cost of batching.
constexpr int kSprites = 1000;
constexpr int kScreen = 256;
// Clip space is 2 wide, so 40 columns make cells of 0.05. 1,000 sprites fill 25 rows, from y = -1
// up to 0.25.
constexpr int kColumns = 40;
constexpr float kSpriteSize = 2.0f / kColumns;

// Where sprite i sits: a grid over clip space, as the identity view and
// projection show it.
Matrix4x4f SpritePlacement(int sprite)
{
    // The half added to column and row puts the pivot in the middle of its cell. Sprite 41 is in
    // column 1, row 1, and lands at (-0.925, -0.925).
    Matrix4x4f world;
    world.SetTranslate(Vector3f(-1 + (float(sprite % kColumns) + 0.5f) * kSpriteSize,
                                -1 + (float(sprite / kColumns) + 0.5f) * kSpriteSize, 0));
    return world;
}

ColorRGBA32 SpriteTint(int sprite)
{
    // The casts wrap at 256, so the colours repeat instead of overflowing. Sprite 40 gets red 280
    // - 256 = 24 and green 215.
    return ColorRGBA32(uint8_t(sprite * 7), uint8_t(255 - sprite % 256), 200, 255);
}

// Sixteen colours for a 4 x 4 texture, built once and given to the engine's texture and the raw GL
// one alike. Entry 15 has red 240 and green 15.
const std::array<ColorRGBA32, 16>& TexelColors()
{
    static const std::array<ColorRGBA32, 16> texels = [] {
        std::array<ColorRGBA32, 16> colors;
        for (int i = 0; i < 16; ++i)
            colors[size_t(i)] = ColorRGBA32(uint8_t(i * 16), uint8_t(255 - i * 16), 128, 255);
        return colors;
    }();
    return texels;
}

// A quad of the sprite's size centred on its pivot, over the whole texture.
void FillQuadSprite(Sprite& sprite, Texture2D* texture)
{
    sprite.SetRect(Rectf(0, 0, 100, 100));
    SpriteRenderData& rd = sprite.GetWritableRenderData();
    rd.texture = texture;
    rd.textureRect = Rectf(0, 0, 100, 100);
    const float h = kSpriteSize / 2;
    // The corners go bottom left, bottom right, top left, top right, and the texture coordinates
    // follow the same order.
    const Vector2f corners[4] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        rd.vertices.push_back(SpriteVertex{Vector3f(corners[i].x, corners[i].y, 0), uvs[i]});
    // Two triangles that share the diagonal from corner 1 to corner 2, both clockwise with y up.
    // The hand-written versions use the same pattern.
    for (uint16_t index : {0, 2, 1, 1, 2, 3})
        rd.indices.push_back(index);
    rd.textureChanged = false;
}

std::string ReadSpriteShaderText()
{
    // A file that cannot be opened yields an empty string rather than an error here.
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Sprites-Default.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Creates the object through the class registry, so T's class must have been registered first. The
// cast relies on kClassID naming T itself. SpriteSet's destructor deletes what it gets from here.
template<class T>
T* NewObject()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// 1,000 sprite renderers over one texture, with the default sprite shader's
// material, on the device installed when it is built; on game objects placed
// in the scene when the camera is to find them, else on their own.
class SpriteSet
{
public:
    explicit SpriteSet(bool onGameObjects)
    {
        // Built from the bottom up: the texture and the shader come first, then the material made
        // from the shader and the sprite that points at the texture, and last the renderers that
        // use both.
        m_Texture = NewObject<Texture2D>();
        m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1);
        // The colour count has to match the 4 x 4 size given to InitTexture.
        m_Texture->SetPixels32(0, TexelColors().data(), int(TexelColors().size()));
        m_Texture->SetFilterMode(0);
        m_Texture->UpdateImageData();
        m_Shader = NewObject<Shader>();
        m_Shader->Reset();
        m_Shader->SetScript(ReadSpriteShaderText());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        m_Sprite = NewObject<Sprite>();
        FillQuadSprite(*m_Sprite, m_Texture);
        for (int i = 0; i < kSprites; ++i)
        {
            // The flag decides who destroys the renderer later: with its game object, or on its
            // own through m_Renderers.
            SpriteRenderer* renderer = nullptr;
            if (onGameObjects)
            {
                GameObject* gameObject = CreateGameObject("Sprite", "Transform", nullptr);
                // The transform gets the same position as the batch entry below, so the camera
                // walk and the direct batches show the same picture.
                gameObject->GetTransform()->SetPosition(SpritePlacement(i).GetPosition());
                renderer = static_cast<SpriteRenderer*>(AddComponentByName(*gameObject, "SpriteRenderer", nullptr));
                m_GameObjects.push_back(gameObject);
            }
            else
            {
                renderer = NewObject<SpriteRenderer>();
                renderer->Reset();
                m_Renderers.push_back(renderer);
            }
            renderer->SetSprite(m_Sprite);
            renderer->SetMaterialCount(1);
            // The material is passed by instance ID, so it has to exist before the renderers are
            // set up.
            renderer->SetMaterial(m_Material->GetInstanceID(), 0);
            const ColorRGBA32 tint = SpriteTint(i);
            // Back from bytes to the 0 to 1 range; the alpha of 1 matches the 255 in SpriteTint.
            renderer->SetColor(ColorRGBAf(tint.r / 255.0f, tint.g / 255.0f, tint.b / 255.0f, 1.0f));
            DrawBatchEntry entry;
            entry.worldMatrix = SpritePlacement(i);
            entry.renderer = renderer;
            // The entries point at the renderers without owning them.
            entries.push_back(entry);
        }
    }

    // Users go before what they use: the renderers first, then the sprite and the material, then
    // the shader and the texture they refer to.
    ~SpriteSet()
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObjectHierarchy(*gameObject);
        for (SpriteRenderer* renderer : m_Renderers)
            DeleteObject(renderer);
        for (Object* object : std::initializer_list<Object*>{m_Sprite, m_Material, m_Shader, m_Texture})
            DeleteObject(object);
    }

    // Sets up the material's pass; its bindings, or null.
    const VertexChannelBindings* SetPass() { return m_Material->SetPass(0, *Lumacode::GetGlobalShaderState(), 0); }
    // Points into the entries vector, so the result is valid as long as that vector is not changed
    // and the set lives.
    DrawBatchInstances Batch() const { return {entries.data(), int(entries.size()), true}; }

    std::vector<DrawBatchEntry> entries;

private:
    Texture2D* m_Texture = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Sprite* m_Sprite = nullptr;
    // One of these two lists stays empty, depending on the constructor's flag.
    std::vector<GameObject*> m_GameObjects;
    std::vector<SpriteRenderer*> m_Renderers;
};

// The OpenGL ES device on the software rasterizer, installed while it lives.
struct LlvmpipeDevice
{
    std::unique_ptr<GfxDeviceGLES> device;

    // On failure nothing is installed, and the destructor leaves the global device alone.
    bool Create()
    {
        device = CreateLlvmpipeDevice(kScreen, kScreen);
        if (!device)
            return false;
        SetGfxDevice(device.get());
        // With identity matrices the positions from SpritePlacement are clip-space positions
        // already, as the raw GLES program assumes.
        SetIdentityViewProjection(*device);
        return true;
    }
    ~LlvmpipeDevice()
    {
        // The global pointer is cleared in the body, before the member that owns the device is
        // destroyed.
        if (device)
            SetGfxDevice(nullptr);
    }
};

const float kBlack[4] = {0, 0, 0, 1};

void SetSpriteCounters(benchmark::State& state)
{
    // The rate is sprites per second, and the inversion turns it into seconds per sprite. For
    // example, 100 iterations in 0.2 s are 100,000 sprites at 500,000 a second, shown as 2
    // microseconds.
    state.counters["time/sprite"] = benchmark::Counter(double(state.iterations()) * kSprites,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The sprite renderers' batches of one frame.
void EngineSpritesOnLlvmpipe(benchmark::State& state)
{
    LlvmpipeDevice gles;
    if (!gles.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // Declared after the device, so it is destroyed first, while the device is still installed.
    SpriteSet sprites(false);
    for (auto _ : state)
    {
        gles.device->BeginFrame();
        gles.device->Clear(kGfxClearColor, kBlack, 1, 0);
        // Set anew each frame, so the cost of the material's pass is in the measurement.
        const VertexChannelBindings* channels = sprites.SetPass();
        // RenderMultiple takes the bindings by reference, so null must be caught before the call.
        if (channels == nullptr)
        {
            state.SkipWithError("the sprite shader gives no pass");
            break;
        }
        // Any renderer of the set could take the call; the batch passed in covers all the sprites.
        sprites.entries[0].renderer->RenderMultiple(sprites.Batch(), *channels);
        gles.device->EndFrame();
        gles.device->FinishAndWaitForGPU();
    }
}

// The same frame through the camera walk: culling, the render path, the
// forward loop and the draw batcher.
void CameraSpriteFrameOnLlvmpipe(benchmark::State& state)
{
    LlvmpipeDevice gles;
    if (!gles.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // The camera and the renderers rely on messages, so the registry is built and finalised before
    // the first game object is created.
    GameObject::InitializeClass();
    BuildMessageRegistry();
    Camera::InitializeClass();
    Renderer::InitializeClass();
    FinalizeMessageHandlers();
    class FixedScreen final : public ScreenManager
    {
    public:
        int GetWidth() const override { return kScreen; }
        int GetHeight() const override { return kScreen; }
    };
    CreateScreenManager(new FixedScreen());
    InitializeCameraRenderManager();
    {
        // The inner block makes sure the sprites are gone before the camera manager and the
        // message registry are cleaned up below.
        GameObject* cameraObject = CreateGameObject("Camera", "Transform", nullptr);
        auto* camera = static_cast<Camera*>(AddComponentByName(*cameraObject, "Camera", nullptr));
        camera->SetOrthographic(true);
        // On the square screen this size gives the view the same extent as the clip-space grid, so
        // the sprites cover as many pixels as in the other frames.
        camera->SetOrthographicSize(1.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        // The sprites lie at z = 0, so the camera stands back from them.
        cameraObject->GetTransform()->SetPosition(Vector3f(0, 0, -10));
        SpriteSet sprites(true);
        // Runs once after the renderers exist and before the loop, which keeps the first handling
        // of 1,000 new renderers out of the timed frames.
        Renderer::UpdatePendingRenderers(true);
        for (auto _ : state)
        {
            gles.device->BeginFrame();
            GetCameraRenderManager()->RenderOnscreenList();
            gles.device->EndFrame();
            gles.device->FinishAndWaitForGPU();
        }
        // The camera goes here, at the end of the block, just before the sprite set's destructor
        // runs.
        DestroyGameObjectHierarchy(*cameraObject);
    }
    CleanupCameraRenderManager();
    ReleaseScreenManager();
    CleanupMessageHandlerRegistry();
}

// One string holds both stages, told apart by the VERTEX and FRAGMENT defines. The vertex stage
// passes positions through unchanged, since they are already in clip space. The attribute names
// must match those looked up below, and the outputs of one stage the inputs of the other.
const char* const kRawSpriteProgram = "!!GLES3#version 300 es\n"
                                      "#ifdef VERTEX\n"
                                      "in vec4 _glesVertex;\n"
                                      "in vec4 _glesColor;\n"
                                      "in vec4 _glesMultiTexCoord0;\n"
                                      "out lowp vec4 tint;\n"
                                      "out mediump vec2 uv;\n"
                                      "void main() { tint = _glesColor; uv = _glesMultiTexCoord0.xy; "
                                      "gl_Position = _glesVertex; }\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "uniform lowp sampler2D tex;\n"
                                      "in lowp vec4 tint;\n"
                                      "in mediump vec2 uv;\n"
                                      "out lowp vec4 color;\n"
                                      "void main() { color = texture(tex, uv) * tint; }\n"
                                      "#endif\n";

// Uploaded to GL as it lies in memory: the position at byte 0, the colour at 12 and the texture
// coordinates at 16. The attribute set-up repeats these offsets as numbers, so a change of field
// order must be made in both places.
struct RawSpriteVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// The quads of every sprite in world space, as a hand-written batcher fills them.
void WriteRawSpriteVertices(RawSpriteVertex* out)
{
    // The caller provides room for four vertices per sprite, 4,000 in all.
    const float h = kSpriteSize / 2;
    const Vector2f corners[4] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int sprite = 0; sprite < kSprites; ++sprite)
    {
        // The placement is a pure translation, so adding the centre replaces a matrix multiply.
        // Sprite 0 has its centre at (-0.975, -0.975), and its quad reaches from -1 to -0.95 on
        // both axes.
        const Vector3f centre = SpritePlacement(sprite).GetPosition();
        const ColorRGBA32 tint = SpriteTint(sprite);
        for (int corner = 0; corner < 4; ++corner)
            *out++ = {Vector3f(centre.x + corners[corner].x, centre.y + corners[corner].y, centre.z), tint,
                      uvs[corner]};
    }
}

// The same frame written directly against GLES: one program, one texture,
// the quads transformed on the CPU, uploaded and drawn with one call.
void RawGLESSpritesOnLlvmpipe(benchmark::State& state)
{
    LlvmpipeDevice gles;
    if (!gles.Create())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GpuProgramCreationOutput output;
    GlslGpuProgramGLES* program = gles.device->CreateGlslProgram(kRawSpriteProgram, output);
    auto& gl = gles.device->GetDispatch().gl;
    const GLuint glProgram = program->GetGLProgram();
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    // Bound before the buffers, because a vertex array records the index buffer binding and the
    // attribute set-up made while it is bound.
    gl.glBindVertexArray(vertexArray);
    GLuint buffers[2];
    gl.glGenBuffers(2, buffers);
    // Four vertices a sprite, so sprite 2 gets 8, 10, 9, 9, 10, 11. The highest index is 3,999;
    // 16-bit indices would hold up to 16,384 quads.
    std::vector<uint16_t> indices;
    for (int sprite = 0; sprite < kSprites; ++sprite)
        for (int index : {0, 2, 1, 1, 2, 3})
            indices.push_back(uint16_t(sprite * 4 + index));
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    // The indices never change, so they are uploaded once, while the vertices go up again every
    // frame.
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    // An attribute pointer refers to the array buffer bound at the time of the call, so this must
    // come before the attribute calls. It also stays bound for the uploads in the loop.
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    const auto attribute = [&](const char* name, GLint size, GLenum type, GLboolean normalized, size_t offset) {
        const GLint location = gl.glGetAttribLocation(glProgram, name);
        // GL gives -1 for a name that is not an active attribute, and such an attribute is left
        // out.
        if (location < 0)
            return;
        gl.glEnableVertexAttribArray(GLuint(location));
        gl.glVertexAttribPointer(GLuint(location), size, type, normalized, sizeof(RawSpriteVertex),
                                 reinterpret_cast<void*>(offset));
    };
    // Three components for a vec4 input: GL fills in the missing w with 1.
    attribute("_glesVertex", 3, GL_FLOAT, GL_FALSE, 0);
    // Normalised, so a byte of 255 reaches the shader as 1.0.
    attribute("_glesColor", 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
    attribute("_glesMultiTexCoord0", 2, GL_FLOAT, GL_FALSE, 16);
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, TexelColors().data());
    // Needed because GL's default minifying filter reads mipmaps, and with just level 0 supplied
    // the texture would be incomplete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // glUniform1i acts on the program in use, so this comes before the sampler is set to unit 0.
    gl.glUseProgram(glProgram);
    gl.glUniform1i(gl.glGetUniformLocation(glProgram, "tex"), 0);
    // The quads wind clockwise, which GL takes as back-facing by default; with culling on they
    // could vanish.
    gl.glDisable(GL_CULL_FACE);
    // Allocated once outside the loop and refilled each frame, so the loop times writing, not
    // allocation.
    std::vector<RawSpriteVertex> vertices(size_t(kSprites) * 4);
    for (auto _ : state)
    {
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        WriteRawSpriteVertices(vertices.data());
        // Giving the whole buffer new contents lets the driver hand out fresh storage instead of
        // waiting for an earlier draw. A frame uploads 4,000 vertices of 24 bytes, 96,000 bytes.
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(RawSpriteVertex)), vertices.data(),
                        GL_STREAM_DRAW);
        // With an index buffer bound, the null pointer is an offset of 0 into it.
        gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        // Waits for the drawing to finish, as FinishAndWaitForGPU does in the engine's frames, so
        // the times can be compared.
        gl.glFinish();
    }
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteBuffers(2, buffers);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gles.device->DestroyGpuProgram(program);
    // The device's cached bindings no longer match GL.
    gles.device->InvalidateState();
}

// A dynamic buffer over memory allocated once: chunks are handed out one
// after the other and the frame's end starts again at the beginning, as a
// persistently mapped GPU buffer would. Draws cost nothing.
class ArenaDynamicVBO final : public DynamicVBO
{
public:
    // Hands out the free space from the current marks on and returns false if the largest
    // requested size would not fit. The marks do not move here, so a second chunk taken before the
    // first is released would lie over the same memory.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        // Widened first, so that the product cannot overflow 32 bits.
        const size_t vertexBytes = size_t(stride) * maxVertices;
        if (m_VertexUsed + vertexBytes > m_Vertices.size() || m_IndexUsed + maxIndices > m_Indices.size())
            return false;
        handle.vertices = m_Vertices.data() + m_VertexUsed;
        handle.indices = m_Indices.data() + m_IndexUsed;
        handle.chunk = this;
        // Kept because ReleaseChunk is told how many vertices were used but not how large they
        // are.
        m_Stride = stride;
        return true;
    }
    // Moves the marks by what was really written, not by what was asked for. A chunk for 400
    // vertices of 24 bytes that used 40 advances by 960 bytes, and the rest is free for the next
    // one.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t indexCount) override
    {
        m_VertexUsed += size_t(m_Stride) * vertexCount;
        m_IndexUsed += indexCount;
    }
    using DynamicVBO::DrawChunk;
    // Overriding one overload would hide the base class's others, which is what the using
    // declaration above prevents.
    void DrawChunk(const DynamicVBOChunkHandle&, const VertexChannelBindings&, VertexDeclaration*, uint32_t, uint32_t,
                   uint32_t, uint32_t, uint32_t) override
    {
    }
    // Rewinds both marks without clearing the memory; the next frame writes over it.
    void EndFrame() override { m_VertexUsed = m_IndexUsed = 0; }

private:
    // 1 MiB of vertices and 65,536 indices. A frame of 1,000 quads takes 4,000 vertices and 6,000
    // indices, so it fits with up to 262 bytes a vertex.
    std::vector<uint8_t> m_Vertices = std::vector<uint8_t>(size_t(1) << 20);
    std::vector<uint16_t> m_Indices = std::vector<uint16_t>(size_t(1) << 16);
    size_t m_VertexUsed = 0;
    size_t m_IndexUsed = 0;
    uint32_t m_Stride = 0;
};

// The null device over that buffer: what remains is the batching's own work.
class BatchingNullDevice final : public NullGfxDevice
{
public:
    // This override is how the sprite batching, which asks the device for its dynamic buffer, ends
    // up writing into the arena.
    DynamicVBO* CreateDynamicVBO() override { return new ArenaDynamicVBO(); }
};

// The CPU side of the sprite renderers' batches of one frame.
void EngineSpritesOnNullDevice(benchmark::State& state)
{
    // Lives on the stack and outlasts the inner block, so the sprite set is destroyed while the
    // device is still installed; after that the global pointer is cleared.
    BatchingNullDevice device;
    SetGfxDevice(&device);
    {
        SpriteSet sprites(false);
        VertexChannelBindings channels;
        // No pass is set in this benchmark, so the bindings are written by hand: position, colour
        // and the first texture coordinates, the inputs the raw program reads too.
        channels.channelMask = 1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
        for (auto _ : state)
        {
            sprites.entries[0].renderer->RenderMultiple(sprites.Batch(), channels);
            // Starts the arena again at the beginning; without it the space would run out after
            // some frames and GetChunk would refuse.
            device.GetDynamicVBO().EndFrame();
        }
    }
    SetGfxDevice(nullptr);
    SetSpriteCounters(state);
}

// The least that work takes: the vertices of every sprite transformed and
// written into one array.
void RawSpriteVertexWrites(benchmark::State& state)
{
    // The same corners, texture coordinates and index order that FillQuadSprite gives the engine's
    // sprite.
    std::vector<SpriteVertex> quad(4);
    const float h = kSpriteSize / 2;
    quad[0] = {Vector3f(-h, -h, 0), Vector2f(0, 0)};
    quad[1] = {Vector3f(h, -h, 0), Vector2f(1, 0)};
    quad[2] = {Vector3f(-h, h, 0), Vector2f(0, 1)};
    quad[3] = {Vector3f(h, h, 0), Vector2f(1, 1)};
    const uint16_t quadIndices[6] = {0, 2, 1, 1, 2, 3};
    // Worked out before the loop, as the engine's batch entries also carry finished matrices.
    std::vector<Matrix4x4f> placements;
    for (int sprite = 0; sprite < kSprites; ++sprite)
        placements.push_back(SpritePlacement(sprite));
    // The mask sets both the vertex layout and the stride, so the buffer size and the write
    // offsets must use the same one.
    const uint32_t mask = GetSpriteChannelMask(0);
    std::vector<uint8_t> vertices(size_t(kSprites) * 4 * GetSpriteVertexStride(mask));
    std::vector<uint16_t> indices(size_t(kSprites) * 6);
    for (auto _ : state)
    {
        // Every sprite has its own fixed slot. Sprite 10 writes its vertices from number 40 on and
        // its indices from 60 on, and its index values start at 40, the last argument.
        for (int sprite = 0; sprite < kSprites; ++sprite)
            TransformSpriteVertices(vertices.data() + size_t(sprite) * 4 * GetSpriteVertexStride(mask),
                                    indices.data() + sprite * 6, mask, placements[size_t(sprite)], quad.data(), 4,
                                    quadIndices, 6, SpriteTint(sprite), sprite * 4);
        benchmark::DoNotOptimize(vertices.data());
        // Makes the compiler treat the written memory as read, so no iteration's writes are
        // dropped.
        benchmark::ClobberMemory();
    }
    SetSpriteCounters(state);
}

// Registers the classes that the sprite set and the camera frame create by class ID or by name.
void RegisterSpriteBenchmarkProgram()
{
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
}
} // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmarks run, since their objects are created through the class registry.
    StartTestEnvironment({.registerProgram = &RegisterSpriteBenchmarkProgram});
    benchmark::RegisterBenchmark("RawGLESSpritesOnLlvmpipe", RawGLESSpritesOnLlvmpipe)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EngineSpritesOnLlvmpipe", EngineSpritesOnLlvmpipe)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CameraSpriteFrameOnLlvmpipe", CameraSpriteFrameOnLlvmpipe)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawSpriteVertexWrites", RawSpriteVertexWrites)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("EngineSpritesOnNullDevice", EngineSpritesOnNullDevice)->Unit(benchmark::kMicrosecond);
    // The frames drawn by the rasterizer are held against the raw GLES frame, and the null-device
    // batching against the plain vertex writes, so each ratio compares like work.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the baseline",
                                   {{"EngineSpritesOnLlvmpipe", "RawGLESSpritesOnLlvmpipe"},
                                    {"CameraSpriteFrameOnLlvmpipe", "RawGLESSpritesOnLlvmpipe"},
                                    {"EngineSpritesOnNullDevice", "RawSpriteVertexWrites"}});
}
