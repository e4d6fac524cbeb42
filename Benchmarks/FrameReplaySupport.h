/*
 * Captures a frame of OpenGL ES calls by swapping function pointers in the device's dispatch
 * table, then redraws it from static buffers. Each swapped-in function reads the GL state back,
 * appends an Event to the vector that the Detail globals point at, and forwards to the saved
 * original. Draws are transformed on the CPU into clip-space vertices, so Replay needs one simple
 * program and no matrices. The globals allow one Recorder at a time. Events keep the names of
 * textures and framebuffers, not their contents, so those objects must still exist when
 * Replay::Draw runs.
 */
#pragma once

// A frame's clears and draws as the OpenGL ES device issued them, taken down
// at each call (the device's entry points are swapped for recording ones
// while a frame runs), and played again by a plain OpenGL ES program of its
// own: the same quads (their corners in clip space, their texture
// coordinates and colours), the same textures, blending, viewports, scissors
// and targets, each draw a textured, tinted quad list. What the frame costs
// over the replay is what the engine adds to the pixels it draws.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace FrameReplay
{
// The members take 16 + 8 + 4 = 28 bytes. Replay uploads this struct as it is and describes it to
// GL with sizeof and offsetof, so a new member needs no change there, but a changed type does.
struct Vertex
{
    float clip[4];
    float uv[2];
    uint8_t color[4];
};

// One clear or one draw, with the state it ran in.
struct Event
{
    // The GL name only. The replay draws into the same framebuffer object, over whatever it holds
    // by then.
    GLint framebuffer = 0;
    GLint viewport[4] = {};
    bool scissor = false;
    GLint scissorBox[4] = {};
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    // A clear.
    GLbitfield clearMask = 0;
    // Meaningful only when clearMask is not zero. A zero mask is what marks an event as a draw,
    // both in DrawCount and in Draw.
    GLfloat clearColor[4] = {};
    // A draw: a triangle list over its own vertices.
    GLint texture = 0;
    bool blend = false;
    // Kept in the order glBlendFuncSeparate takes them: source and destination for RGB, then
    // source and destination for alpha.
    GLint blendFactors[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    GLint blendEquations[2] = {GL_FUNC_ADD, GL_FUNC_ADD};
    // Vertices are not shared: each index of the original draw yields a vertex of its own, so a
    // quad of six indices becomes six vertices listed as 0 to 5. The indices count from the
    // event's own first vertex, not from the frame's.
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

namespace Detail
{
// Where the recording functions append. They do not test it for null, so it has to be set whenever
// they are installed, which Recorder's constructor and destructor see to.
inline std::vector<Event>* gRecording = nullptr;
// The device's table as it was before the swap, used both to forward each recorded call and to
// restore the device afterwards.
inline GLEntryPointsGLES gOriginal;

// Prefers the extension's entry point and falls back to the core function when the lookup gives
// null. The answer is kept in a static, so the lookup happens once.
inline PFNGLMAPBUFFERRANGEEXTPROC MapBufferRange()
{
    static const auto map = reinterpret_cast<PFNGLMAPBUFFERRANGEEXTPROC>(eglGetProcAddress("glMapBufferRangeEXT"));
    return map != nullptr ? map : reinterpret_cast<PFNGLMAPBUFFERRANGEEXTPROC>(&glMapBufferRange);
}

// The bytes of a buffer object, read back through a mapping.
inline std::vector<uint8_t> BufferBytes(GLenum target, GLint buffer)
{
    // Stays empty for buffer 0, for a buffer without storage and when the mapping fails, so
    // callers have to check the size before they read from it.
    std::vector<uint8_t> bytes;
    if (buffer == 0)
        return bytes;
    const GLenum binding = target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING;
    GLint previous = 0;
    // The binding is saved and put back at the end because the device's real draw call follows and
    // must find the state it set up.
    glGetIntegerv(binding, &previous);
    glBindBuffer(target, GLuint(buffer));
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    if (size > 0)
    {
        if (const void* mapped = MapBufferRange()(target, 0, size, GL_MAP_READ_BIT))
        {
            bytes.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
            // The mapped pointer is invalid after this call, which is why the bytes are copied out
            // first.
            glUnmapBuffer(target);
        }
    }
    glBindBuffer(target, GLuint(previous));
    return bytes;
}

// One vertex attribute of the current program, read from its buffer (or the
// caller's memory) for the given vertices.
struct Attribute
{
    // While this is false, Get returns the constant value in `current` for every vertex.
    bool enabled = false;
    GLint size = 4;
    GLint type = GL_FLOAT;
    GLint normalized = GL_FALSE;
    GLint stride = 0;
    // A byte offset into `buffer`. It stays 0 when the attribute comes from client memory, where
    // `client` already points at the first vertex.
    uintptr_t offset = 0;
    std::vector<uint8_t> buffer;
    const uint8_t* client = nullptr;
    GLfloat current[4] = {0, 0, 0, 1};

    // Tries the names in order and keeps the first the program has, so one call covers shaders
    // with different naming. If none is found the defaults stay in place, and Get then gives (0,
    // 0, 0, 1).
    void Read(GLint program, std::initializer_list<const char*> names)
    {
        GLint location = -1;
        for (const char* name : names)
        {
            if (location < 0)
                location = glGetAttribLocation(GLuint(program), name);
        }
        if (location < 0)
            return;
        // Fetched even when an array is enabled, since Get falls back to it for a vertex beyond
        // the end of the buffer.
        glGetVertexAttribfv(GLuint(location), GL_CURRENT_VERTEX_ATTRIB, current);
        GLint on = 0;
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        if (on == 0)
            return;
        enabled = true;
        GLint bufferName = 0;
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bufferName);
        void* pointer = nullptr;
        // GL returns one pointer with two meanings: a byte offset if a buffer was bound when the
        // attribute was specified, a real address otherwise. The buffer name decides which.
        glGetVertexAttribPointerv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        if (bufferName != 0)
        {
            offset = reinterpret_cast<uintptr_t>(pointer);
            buffer = BufferBytes(GL_ARRAY_BUFFER, bufferName);
        }
        else
            client = static_cast<const uint8_t*>(pointer);
    }

    // The attribute of the vertex as four floats.
    std::array<float, 4> Get(uint32_t vertex) const
    {
        std::array<float, 4> value = {current[0], current[1], current[2], current[3]};
        if (!enabled)
            return value;
        // Anything that is not a float is read as one unsigned byte per component.
        const int componentBytes = type == GL_FLOAT ? 4 : 1;
        // A stride of 0 means tightly packed in GL, so three floats give a step of 12 bytes. With
        // stride 24 and offset 12, vertex 2 is read at 12 + 24 * 2 = 60.
        const size_t step = stride != 0 ? size_t(stride) : size_t(size * componentBytes);
        const size_t at = offset + step * vertex;
        const uint8_t* base = client != nullptr ? client : buffer.data();
        // The end of the element is checked, not just its start. Client memory has no known
        // length, so only buffers can be checked.
        if (client == nullptr && at + size_t(size * componentBytes) > buffer.size())
            return value;
        // Components the array lacks take GL's defaults, so a position of three floats gets w = 1
        // and is moved by the matrix's translation.
        value = {0, 0, 0, 1};
        for (int i = 0; i < size && i < 4; ++i)
        {
            // The float is copied bytewise because its address need not be aligned. A normalized
            // byte of 255 becomes 1.0, and an unnormalized one stays 255.0.
            if (type == GL_FLOAT)
                std::memcpy(&value[size_t(i)], base + at + size_t(i) * 4, 4);
            else
                value[size_t(i)] = normalized ? float(base[at + size_t(i)]) / 255.0f : float(base[at + size_t(i)]);
        }
        return value;
    }
};

// Common to clears and draws, because a clear is also limited by the scissor box and the colour
// mask and goes to the bound framebuffer.
inline void TakeTargetState(Event& event)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &event.framebuffer);
    glGetIntegerv(GL_VIEWPORT, event.viewport);
    event.scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, event.scissorBox);
    glGetBooleanv(GL_COLOR_WRITEMASK, event.colorMask);
}

// Takes down a draw of `count` vertices, listed by `indexOf`.
template<class IndexOf>
void TakeDraw(GLenum mode, GLsizei count, IndexOf indexOf)
{
    // Strips, fans, lines and points leave no event, though the caller still forwards them to the
    // device.
    if (mode != GL_TRIANGLES || count <= 0)
        return;
    Event event;
    TakeTargetState(event);
    GLint active = 0;
    // GL_TEXTURE_BINDING_2D answers for the active unit only, so unit 0 is selected for the query
    // and the device's own choice is put back right after. Textures on other units are not
    // recorded.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &event.texture);
    glActiveTexture(GLenum(active));
    event.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &event.blendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &event.blendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &event.blendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &event.blendFactors[3]);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &event.blendEquations[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &event.blendEquations[1]);

    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // Starts as the identity, so a program without the matrix uniform has its positions taken as
    // clip space already.
    float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLint matrix = glGetUniformLocation(GLuint(program), "glstate_matrix_mvp");
    if (matrix >= 0)
        glGetUniformfv(GLuint(program), matrix, mvp);
    Attribute position, uv, color;
    position.Read(program, {"in_POSITION0", "_glesVertex"});
    uv.Read(program, {"in_TEXCOORD0", "_glesMultiTexCoord0"});
    color.Read(program, {"in_COLOR0", "_glesColor"});
    // Without a colour array the draw is recorded as white, which leaves the texture unchanged
    // when the replay multiplies by it. GL's default of (0, 0, 0, 1) would turn it black.
    if (!color.enabled)
        std::fill(std::begin(color.current), std::end(color.current), 1.0f);

    for (GLsizei i = 0; i < count; ++i)
    {
        const uint32_t index = indexOf(i);
        const std::array<float, 4> p = position.Get(index);
        const std::array<float, 4> t = uv.Get(index);
        const std::array<float, 4> c = color.Get(index);
        Vertex vertex{};
        // The matrix is stored by columns, so row r uses elements r, 4 + r, 8 + r and 12 + r. With
        // 0.5 in mvp[12] and otherwise identity, the point (1, 0, 0, 1) gets x = 1.5. There is no
        // division by w: it is kept in the vertex, and the GPU divides as it did for the original.
        for (int row = 0; row < 4; ++row)
            vertex.clip[row] = mvp[row] * p[0] + mvp[4 + row] * p[1] + mvp[8 + row] * p[2] + mvp[12 + row] * p[3];
        vertex.uv[0] = t[0];
        vertex.uv[1] = t[1];
        // Clamped first so the byte cannot overflow, then rounded to nearest by adding a half: 0.5
        // gives 127.5 + 0.5 = 128, and 1.0 gives 255.
        for (int k = 0; k < 4; ++k)
            vertex.color[k] = uint8_t(std::clamp(c[size_t(k)], 0.0f, 1.0f) * 255.0f + 0.5f);
        // Pushed before the vertex, so the current size is the position the vertex is about to
        // take.
        event.indices.push_back(uint16_t(event.vertices.size()));
        event.vertices.push_back(vertex);
    }
    gRecording->push_back(std::move(event));
}

// The state is read before the clear is forwarded, and the forwarding goes through the saved table
// because the device's own entry now points back here.
inline void GL_APIENTRY RecordClear(GLbitfield mask)
{
    Event event;
    TakeTargetState(event);
    event.clearMask = mask;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, event.clearColor);
    gRecording->push_back(std::move(event));
    gOriginal.glClear(mask);
}

inline void GL_APIENTRY RecordDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // Non-indexed draws go through the same path by listing the vertices themselves: first = 4 and
    // count = 6 gives 4 to 9.
    TakeDraw(mode, count, [first](GLsizei i) { return uint32_t(first + i); });
    gOriginal.glDrawArrays(mode, first, count);
}

// Turns an indexed draw into a list of vertex numbers for TakeDraw. Only 16-bit indices are taken
// down; a draw with another type leaves no event but is still issued by the caller.
inline void TakeIndexedDraw(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    if (type != GL_UNSIGNED_SHORT)
        return;
    GLint elementBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    std::vector<uint8_t> bytes = BufferBytes(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    const uint8_t* base = elementBuffer != 0 ? bytes.data() : static_cast<const uint8_t*>(indices);
    // With an element buffer bound, `indices` is a byte offset into it; without one it is the
    // address of the indices themselves.
    const size_t offset = elementBuffer != 0 ? reinterpret_cast<uintptr_t>(indices) : 0;
    // Keeps the reads inside the copied bytes and also catches a failed mapping, which leaves them
    // empty. Offset 12 with 6 indices needs 24 bytes.
    if (elementBuffer != 0 && offset + size_t(count) * 2 > bytes.size())
        return;
    // Captures by reference, which works because TakeDraw calls it only before returning, while
    // `bytes` is alive. The base vertex is added after widening: index 2 with base 100 reads
    // vertex 102.
    TakeDraw(mode, count, [&](GLsizei i) {
        uint16_t index = 0;
        std::memcpy(&index, base + offset + size_t(i) * 2, 2);
        return uint32_t(GLint(index) + baseVertex);
    });
}

inline void GL_APIENTRY RecordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    TakeIndexedDraw(mode, count, type, indices, 0);
    gOriginal.glDrawElements(mode, count, type, indices);
}

inline void GL_APIENTRY RecordDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                     GLint baseVertex)
{
    TakeIndexedDraw(mode, count, type, indices, baseVertex);
    gOriginal.glDrawElementsBaseVertex(mode, count, type, indices, baseVertex);
}
} // namespace Detail

// Records the clears and draws the device issues while it lives.
class Recorder
{
public:
    // Holds a reference into the device's own table, so the device has to outlive the recorder.
    // The event vector must too, as only its address is kept.
    Recorder(GfxDeviceGLES& device, std::vector<Event>& events) : m_GL(device.GetDispatch().gl)
    {
        // Saved before anything is replaced. Taken later, the copy would hold the recording
        // functions, and forwarding would call them without end.
        Detail::gOriginal = m_GL;
        Detail::gRecording = &events;
        m_GL.glClear = &Detail::RecordClear;
        m_GL.glDrawArrays = &Detail::RecordDrawArrays;
        m_GL.glDrawElements = &Detail::RecordDrawElements;
        // A missing entry point stays null, so code that tests the pointer gets the same answer as
        // without a recorder.
        if (m_GL.glDrawElementsBaseVertex != nullptr)
            m_GL.glDrawElementsBaseVertex = &Detail::RecordDrawElementsBaseVertex;
    }
    ~Recorder()
    {
        // Puts back the whole table, so a change made to any of its entries during the recording
        // is lost as well.
        m_GL = Detail::gOriginal;
        Detail::gRecording = nullptr;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

private:
    GLEntryPointsGLES& m_GL;
};

// The recorded events drawn again by a program of its own.
class Replay
{
public:
    // Compiles the program and uploads all vertices and indices up front, so Draw spends its time
    // on state changes and draw calls, not on data. The GL context has to be current here, in Draw
    // and in the destructor.
    explicit Replay(const std::vector<Event>& events) : m_Events(events)
    {
        const char* vertex = "attribute vec4 clip;\n"
                             "attribute vec2 uv;\n"
                             "attribute vec4 color;\n"
                             "varying mediump vec2 v_UV;\n"
                             "varying lowp vec4 v_Color;\n"
                             "void main()\n"
                             "{\n"
                             "    v_UV = uv;\n"
                             "    v_Color = color;\n"
                             "    gl_Position = clip;\n"
                             "}\n";
        const char* fragment = "uniform lowp sampler2D tex;\n"
                               "varying mediump vec2 v_UV;\n"
                               "varying lowp vec4 v_Color;\n"
                               "void main()\n"
                               "{\n"
                               "    gl_FragColor = texture2D(tex, v_UV) * v_Color;\n"
                               "}\n";
        m_Program = glCreateProgram();
        for (const auto& [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, {GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(m_Program, shader);
            // The shader is only marked for deletion while it is attached, and GL frees it
            // together with the program.
            glDeleteShader(shader);
        }
        // Bound locations take effect at the next link, so these calls have to come before
        // glLinkProgram. Draw relies on the numbers 0, 1 and 2.
        glBindAttribLocation(m_Program, 0, "clip");
        glBindAttribLocation(m_Program, 1, "uv");
        glBindAttribLocation(m_Program, 2, "color");
        glLinkProgram(m_Program);
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        for (const Event& event : m_Events)
        {
            // Clears get an entry too, although they add no data, so these lists can be indexed by
            // event number. A six-vertex draw, a clear and another draw start at 0, 6 and 6.
            m_FirstVertex.push_back(vertices.size());
            m_FirstIndex.push_back(indices.size());
            vertices.insert(vertices.end(), event.vertices.begin(), event.vertices.end());
            indices.insert(indices.end(), event.indices.begin(), event.indices.end());
        }
        glGenBuffers(1, &m_Vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m_Vertices);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m_Indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    }
    // Deletes only what the constructor created. The recorded textures and framebuffers belong to
    // whoever made them.
    ~Replay()
    {
        glDeleteBuffers(1, &m_Vertices);
        glDeleteBuffers(1, &m_Indices);
        glDeleteProgram(m_Program);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    size_t DrawCount() const
    {
        size_t draws = 0;
        for (const Event& event : m_Events)
            draws += event.clearMask == 0 ? 1 : 0;
        return draws;
    }

    // Draws the frame again and hands it to the rasterizer as a present does.
    void Draw() const
    {
        // The element buffer binding is part of the vertex array object, so object 0 is bound
        // before the buffers and attributes are set.
        glBindVertexArray(0);
        glUseProgram(m_Program);
        glUniform1i(glGetUniformLocation(m_Program, "tex"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_ARRAY_BUFFER, m_Vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Indices);
        for (GLuint attribute = 0; attribute < 3; ++attribute)
            glEnableVertexAttribArray(attribute);
        // Depth, stencil and culling state is not recorded. The result depends on the order of the
        // events alone, and Draw does not restore any state it changes.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        for (size_t i = 0; i < m_Events.size(); ++i)
        {
            const Event& event = m_Events[i];
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(event.framebuffer));
            glViewport(event.viewport[0], event.viewport[1], event.viewport[2], event.viewport[3]);
            if (event.scissor)
            {
                glEnable(GL_SCISSOR_TEST);
                glScissor(event.scissorBox[0], event.scissorBox[1], event.scissorBox[2], event.scissorBox[3]);
            }
            else
                glDisable(GL_SCISSOR_TEST);
            // Set before the branch for clears, since both glClear and the draws obey the mask and
            // the scissor set above.
            glColorMask(event.colorMask[0], event.colorMask[1], event.colorMask[2], event.colorMask[3]);
            if (event.clearMask != 0)
            {
                glClearColor(event.clearColor[0], event.clearColor[1], event.clearColor[2], event.clearColor[3]);
                glClear(event.clearMask);
                continue;
            }
            if (event.blend)
            {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GLenum(event.blendFactors[0]), GLenum(event.blendFactors[1]),
                                    GLenum(event.blendFactors[2]), GLenum(event.blendFactors[3]));
                glBlendEquationSeparate(GLenum(event.blendEquations[0]), GLenum(event.blendEquations[1]));
            }
            else
                glDisable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, GLuint(event.texture));
            // The attribute pointers are moved to the event's first vertex, so its indices can
            // start from 0 and fit 16 bits however many vertices the frame has. A first vertex of
            // 6 gives 6 * 28 = 168 bytes.
            const uintptr_t base = m_FirstVertex[i] * sizeof(Vertex);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(base + offsetof(Vertex, clip)));
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(base + offsetof(Vertex, uv)));
            // GL_TRUE maps the bytes back to the range 0 to 1, the reverse of the rounding done in
            // TakeDraw.
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(base + offsetof(Vertex, color)));
            glDrawElements(GL_TRIANGLES, GLsizei(event.indices.size()), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(m_FirstIndex[i] * 2));
        }
        // Submits the queued commands without waiting for them to finish.
        glFlush();
    }

private:
    // A copy, so the vector the recorder filled may be changed or destroyed after construction.
    std::vector<Event> m_Events;
    std::vector<size_t> m_FirstVertex;
    std::vector<size_t> m_FirstIndex;
    GLuint m_Program = 0;
    GLuint m_Vertices = 0;
    GLuint m_Indices = 0;
};
} // namespace FrameReplay
