/*
 * Drives compute through a GLES 3.1 device on a live context and checks both the data that comes
 * back and the GL calls spent on getting it. Most tests follow one path: compile a program, create
 * and fill buffers, hand their IDs over with SetComputeResources, dispatch, then read back or
 * draw. The resource lists that ResolveComputeProgramResources fills supply the bindings when a
 * test doesn't hard-code them. Call counts and call order come from replacing entries in the
 * device's own GL function table, so a test installs the replacement after any setup it doesn't
 * want counted. The last test stands apart: it builds its own ES 3.0 device and checks that
 * compute objects are refused there.
 */
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/CountingEntryPoints.h"
#include "Runtime/GfxDevice/GLES/Tests/RenderTargetsGLESTestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The platform never creates the device at this level; compute needs it.
class GLESCompute : public GLESRenderTargetTest
{
protected:
    GLESCompute() : GLESRenderTargetTest(kGLLevelES31) {}
    void SetUp() override
    {
        // The base SetUp may already have skipped the test, so it runs first and the caps are
        // looked at only when it has not.
        GLESRenderTargetTest::SetUp();
        if (!IsSkipped() && !GetGraphicsCaps().hasComputeShader)
            ORVEX_SKIP_WITHOUT_GLES() << "the context has no compute shaders";
    }
    // Passes the length without the terminator and returns what the device returns, which is null
    // for text that does not compile or link. The caller hands the program to
    // DestroyComputeProgram when done.
    ComputeProgram* Make(const char* text)
    {
        return device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    }
};

// Each invocation reads the old value as well as its index, so the output depends on both the
// upload and the dispatch. With a work group of one, a dispatch of 16 groups touches elements 0 to
// 15 once each.
const char* const kDoubleAndAddIndex = "#version 310 es\n"
                                       "layout(local_size_x = 1) in;\n"
                                       "layout(std430, binding = 0) buffer Data { uint values[]; };\n"
                                       "void main() {\n"
                                       "    uint i = gl_GlobalInvocationID.x;\n"
                                       "    values[i] = values[i] * 2u + i;\n"
                                       "}\n";
} // namespace

// Follows one buffer through upload, dispatch and two readbacks. The first readback must wait for
// the shader's writes with a barrier; the second must notice that the barrier is already behind
// it.
TEST_F(GLESCompute, DispatchWritesAStorageBufferThatReadsBackAfterOneBarrier)
{
    ComputeProgram* program = Make(kDoubleAndAddIndex);
    ASSERT_NE(program, nullptr);
    const ComputeBufferID buffer = device->CreateComputeBufferID();
    // Sixteen elements of 4 bytes, 64 bytes in all, which is one element less than the first
    // readback asks for.
    device->CreateComputeBuffer(buffer, 16, 4, 0);
    uint32_t values[16];
    for (uint32_t i = 0; i < 16; ++i)
        values[i] = 100 + i;
    device->SetComputeBufferData(buffer, values, sizeof(values));

    ComputeShaderResources resources;
    // The leading 0 is the storage block binding the shader declares for Data. The empty braces
    // leave the counter part at its defaults, as this block has no atomic counter.
    resources.randomWrites.push_back({0, buffer, {}});
    device->SetComputeResources(resources);
    device->DispatchComputeProgram(program, 16, 1, 1);

    // Installed after the dispatch, so the count covers only barriers that the readbacks issue.
    InstallCountingEntryPoints(device->GetDispatch().gl);
    uint32_t result[17] = {};
    // The 17th word is a guard. The request is for 68 bytes while the buffer holds 64, so the copy
    // has to be clamped to the buffer for this value to survive.
    result[16] = 0xDEADBEEF;
    device->GetComputeBufferData(buffer, result, sizeof(result));
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1);
    // Element i went in as 100 + i and came out as (100 + i) * 2 + i, or 200 + 3i. Element 5, for
    // example, goes from 105 to 215.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(result[i], 200 + 3 * i) << i;
    EXPECT_EQ(result[16], 0xDEADBEEFu) << "only what the buffer holds is copied";
    device->GetComputeBufferData(buffer, result, 4);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1) << "nothing was written since the barrier";

    // The ID is used once more after the buffer is gone. The call only has to return; what it
    // leaves in the result is not checked.
    device->DestroyComputeBuffer(buffer);
    device->GetComputeBufferData(buffer, result, 4);
    // Takes the pointer by reference and sets it to null, which the next line relies on.
    device->DestroyComputeProgram(program);
    EXPECT_EQ(program, nullptr);
}

// Covers the two stages at which building a program can go wrong. Both end in a null program and a
// logged message, so callers need only the null check.
TEST_F(GLESCompute, ProgramsThatFailToCompileOrLinkAreNull)
{
    {
        // The inner block ends this capture before the next begins, so the link message looked for
        // below cannot be confused with output from the failed compile.
        LogCapture log;
        EXPECT_EQ(Make("#version 310 es\nvoid main() { nonsense; }\n"), nullptr);
        EXPECT_TRUE(log.Contains("GLSL")) << log.Text();
    }
    LogCapture log;
    // No work-group size: compiles, but cannot link.
    EXPECT_EQ(Make("#version 310 es\nvoid main() {}\n"), nullptr);
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!")) << log.Text();
}

// Checks the slot table through HasRandomWriteTargets: rejected indices leave it empty, a valid
// index fills it and a single clear empties it again.
TEST_F(GLESCompute, RandomWriteSlots)
{
    EXPECT_FALSE(device->HasRandomWriteTargets());
    {
        LogCapture log;
        // One index lies past the last slot and the other before the first. The message is
        // searched for just once, so it is the check after the block that shows neither call set
        // anything.
        device->SetRandomWriteTargetTexture(8, 11);
        device->SetRandomWriteTargetBuffer(-1, 1);
        EXPECT_TRUE(log.Contains("Random write target index out of bounds")) << log.Text();
    }
    EXPECT_FALSE(device->HasRandomWriteTargets());
    // Texture and buffer share the slot numbers, so both calls address slot 3. One clear has to
    // leave it empty whichever of them it holds.
    device->SetRandomWriteTargetTexture(3, 11);
    device->SetRandomWriteTargetBuffer(3, 1);
    EXPECT_TRUE(device->HasRandomWriteTargets());
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasRandomWriteTargets());

    // A texture that is no render texture cannot be an image.
    LogCapture log;
    ComputeShaderResources resources;
    // The kComputeImageBinding bit marks the entry as an image and the rest of the word is its
    // unit, here 2. Without the bit the word would name a storage buffer binding. The ID is new
    // and no Texture object is registered under it, so there is no render texture format to bind
    // it with.
    resources.randomWrites.push_back({kComputeImageBinding | 2, uint32_t(device->CreateTextureID()), {}});
    device->SetComputeResources(resources);
    EXPECT_TRUE(log.Contains("Bad render texture format for random writes")) << log.Text();
}

// Exercises the barrier bookkeeping on a MemoryBarriersGLES of its own, borrowing only the
// device's GL table. A write carries a stamp, and a barrier is needed only for a stamp that the
// last barrier of that kind does not cover.
TEST_F(GLESCompute, BarriersFlushOnlyWhatIsPendingWithinTheMask)
{
    GLDispatchGLES& dispatch = device->GetDispatch();
    InstallCountingEntryPoints(dispatch.gl);
    MemoryBarriersGLES barriers;
    barriers.Flush(dispatch);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 0);
    EXPECT_EQ(barriers.GetCounter(), 1u) << "an empty flush does not advance the counter";

    // Stamp 0 stands for a resource no shader has written, so marking it adds nothing to the
    // pending mask.
    barriers.MarkPending(kBarrierShaderStorage, 0);
    EXPECT_EQ(barriers.GetPending(), 0u) << "never written";
    // A write bound now lands after the flush that precedes its dispatch.
    const uint64_t written = barriers.NextWriteStamp();
    barriers.MarkPending(kBarrierCommand, written);
    barriers.MarkPending(kBarrierShaderStorage, written);
    barriers.Flush(dispatch);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1);
    // The flush issued the storage bit and dropped it from the mask. What remains, 0x40, is
    // GL_COMMAND_BARRIER_BIT, which waits until something that reads indirect arguments asks for
    // it.
    EXPECT_EQ(barriers.GetPending(), 0x40u) << "the command barrier lies outside the draw mask";
    EXPECT_EQ(barriers.GetCounter(), 2u);
    // IssueNow goes by the stamp rather than by the pending mask. The stamp was taken for a write
    // that follows the flush, so the flush does not cover it and a second barrier goes out. The
    // repeated call carries the same stamp, which is covered by then.
    barriers.IssueNow(dispatch, kBarrierShaderStorage, written);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 2) << "the flush came before the write";
    barriers.IssueNow(dispatch, kBarrierShaderStorage, written);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 2) << "issued after the write already";
}

// Lets a compute shader write the draw arguments and a draw consume them on the GPU. The picture
// is right only if the vertex count of 3 and instance count of 1 have arrived by the time the draw
// fetches them.
TEST_F(GLESCompute, IndirectDrawsTakeTheArgumentsAComputeShaderWrote)
{
    ComputeProgram* writer = Make("#version 310 es\n"
                                  "layout(local_size_x = 1) in;\n"
                                  "layout(std430, binding = 1) buffer Arguments { uint arguments[4]; };\n"
                                  "void main() { arguments[0] = 3u; arguments[1] = 1u; }\n");
    ASSERT_NE(writer, nullptr);
    const ComputeBufferID arguments = device->CreateComputeBufferID();
    // Four words of 4 bytes, the size of GL's arguments for a non-indexed indirect draw. The flag
    // declares that the buffer will also be used as a source of draw arguments.
    device->CreateComputeBuffer(arguments, 4, 4, kComputeBufferIndirectArguments);
    ComputeShaderResources resources;
    resources.randomWrites.push_back({1, arguments, {}});
    device->SetComputeResources(resources);
    device->DispatchComputeProgram(writer, 1, 1, 1);

    // One triangle over the whole screen, made from the vertex index alone.
    GpuProgramCreationOutput output;
    // Vertex indices 0, 1 and 2 give (-1, -1), (-1, 3) and (3, -1). The long edge passes through
    // (1, 1), so the triangle covers the whole clip square without a vertex buffer. Both stages
    // live in one text, selected by the VERTEX and FRAGMENT defines.
    GlslGpuProgramGLES* program =
        device->CreateGlslProgram("!!GLES3#version 300 es\n"
                                  "#ifdef VERTEX\n"
                                  "void main() { vec2 p = vec2(gl_VertexID == 2 ? 3.0 : -1.0,"
                                  " gl_VertexID == 1 ? 3.0 : -1.0); gl_Position = vec4(p, 0.0, 1.0); }\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "out highp vec4 color;\n"
                                  "void main() { color = vec4(0.0, 1.0, 1.0, 1.0); }\n"
                                  "#endif\n",
                                  output);
    ASSERT_NE(program, nullptr);
    // The single GL program holds both stages, so it is given once, in entry 1, and entry 0 stays
    // null.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const GpuProgramConstantData* data[kShaderTypeCount] = {};
    // Black background, so the cyan read at the end can only come from the indirect draw.
    ClearTo(0, 0, 0);
    GfxRasterState noCull;
    // The three vertices run clockwise, so with culling left on the outcome would depend on which
    // winding counts as front.
    noCull.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetShadersThreadable(programs, parameters, data);
    // Counting starts once the shaders are set, which leaves the indirect draw as the only call
    // that can add a barrier before the check.
    InstallCountingEntryPoints(device->GetDispatch().gl);
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 0);
    EXPECT_EQ(GL_CALLS(glMemoryBarrier), 1) << "the command barrier orders the written arguments";
    EXPECT_EQ(ReadPixel(32, 32), (Rgba{0, 255, 255, 255}));

    device->DestroyGpuProgram(program);
    device->DestroyComputeProgram(writer);
    device->DestroyComputeBuffer(arguments);
}

namespace
{
// Params declares no binding, so its bind point has to come from the resolved lists, while Values
// is fixed at 2. The plain uniform extra lies outside both blocks and is set by location. All
// three inputs enter the result, so losing any one of them changes it.
const char* const kScaleByConstants = "#version 310 es\n"
                                      "layout(local_size_x = 1) in;\n"
                                      "layout(std140) uniform Params { uint scale; uint bias; };\n"
                                      "layout(std430, binding = 2) buffer Values { uint values[]; };\n"
                                      "uniform uint extra;\n"
                                      "void main() {\n"
                                      "    uint i = gl_GlobalInvocationID.x;\n"
                                      "    values[i] = values[i] * scale + bias + extra;\n"
                                      "}\n";

// Compares name IDs rather than strings and returns the first match, or null when the name is
// absent. The pointer refers into the list, so it lasts only until the list is changed or resolved
// again.
const ComputeResourceEntry* FindComputeResourceByName(const std::vector<ComputeResourceEntry>& list, const char* name)
{
    for (const ComputeResourceEntry& entry : list)
        if (entry.nameID == ConstantBufferNameID(name))
            return &entry;
    return nullptr;
}
} // namespace

// First checks what reflection reports for a uniform block, a storage block and a plain uniform,
// then uses exactly those reported values to bind them and run the program.
TEST_F(GLESCompute, ConstantBufferAndPlainUniformFeedAStructuredBufferWrite)
{
    ComputeProgram* program = Make(kScaleByConstants);
    ASSERT_NE(program, nullptr);
    ComputeProgramResourceLists lists;
    std::vector<ComputeUniformBlock> blocks;
    std::vector<ComputeSamplerEntry> samplers;
    // With false as the last argument the lists are filled for this program alone. The merging
    // test further down passes true to reconcile lists that were filled before.
    device->ResolveComputeProgramResources(program, lists, blocks, samplers, false);

    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].nameID, ConstantBufferNameID("Params"));
    // The two uints take 8 bytes, but the expected size is a whole vec4, and the constant buffer
    // created below uses that same 16.
    EXPECT_EQ(blocks[0].size, 16);
    ASSERT_EQ(blocks[0].uniforms.size(), 2u);
    ASSERT_EQ(lists.blockBindings.size(), 1u);
    EXPECT_EQ(lists.blockBindings[0].nameID, blocks[0].nameID);
    ASSERT_EQ(lists.constantBuffers.size(), 1u);
    ASSERT_EQ(lists.bindPoints.size(), 1u);
    EXPECT_EQ(lists.constantBuffers[0].nameID, ConstantBufferNameID("Values"));
    // Storage blocks are reported in constantBuffers, with the GL binding in the low 16 bits of
    // the value. The upper bits are left to the caller, hence the mask.
    EXPECT_EQ(lists.constantBuffers[0].value & 0xFFFF, 2);
    EXPECT_EQ(lists.bindPoints[0].kind, ComputeBindPoint::kStorageBuffer);
    EXPECT_EQ(lists.bindPoints[0].index, 2);
    // A uniform outside any block appears in the buffers list, and its value is the uniform
    // location used for the update below.
    const ComputeResourceEntry* extra = FindComputeResourceByName(lists.buffers, "extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(samplers.empty());
    EXPECT_TRUE(lists.textures.empty());

    // The constant buffer holds scale 3 and bias 5 in the middle of a larger block of values.
    const uint32_t sizes[1] = {16};
    ComputeConstantBuffer* constants[1] = {};
    device->CreateComputeConstantBuffers(1, sizes, constants);
    ASSERT_NE(constants[0], nullptr);
    const uint32_t block[6] = {0xFFFFFFFF, 0xFFFFFFFF, 3, 5, 0, 0};
    // The offset is in bytes: 8 skips the two 0xFFFFFFFF words, and the 16 bytes from there are 3,
    // 5, 0, 0. If the offset were ignored, scale and bias would become 0xFFFFFFFF and the results
    // would not match.
    const uint32_t offsets[1] = {8};
    // The shader gives Params no binding, so a number written here by hand could miss the block.
    const int32_t bindPoints[1] = {lists.blockBindings[0].bindPoint};
    device->UpdateComputeResources(1, constants, 1, reinterpret_cast<const uint8_t*>(block), sizes, offsets,
                                   bindPoints);
    // Describes one unsigned integer at the reflected location. The byte size passed with the data
    // tells the device how many elements it is being given.
    ComputeUniformDesc uniform;
    uniform.baseType = ComputeUniformDesc::kUInt;
    uniform.location = extra->value;
    const uint32_t hundred = 100;
    device->UpdateComputeConstantBuffers(program, uniform, sizeof(hundred), &hundred);

    const ComputeBufferID buffer = device->CreateComputeBufferID();
    device->CreateComputeBuffer(buffer, 8, 4, 0);
    uint32_t values[8];
    for (uint32_t i = 0; i < 8; ++i)
        values[i] = i;
    device->SetComputeBufferData(buffer, values, sizeof(values));
    ComputeShaderResources resources;
    // Uses the binding found by reflection, so a wrong bindPoints entry would also show up as
    // unchanged buffer contents.
    resources.randomWrites.push_back({lists.bindPoints[0].index, buffer, {}});
    device->SetComputeResources(resources);
    device->DispatchComputeProgram(program, 8, 1, 1);
    uint32_t result[8] = {};
    device->GetComputeBufferData(buffer, result, sizeof(result));
    // Element i starts as i, so it ends as i * scale + bias + extra. For i = 4 that is 4 * 3 + 5 +
    // 100 = 117.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(result[i], i * 3 + 5 + 100) << i;

    // Sets the entries of the array to null as it destroys the buffers, so the caller is not left
    // with stale pointers.
    device->DestroyComputeConstantBuffers(1, constants);
    EXPECT_EQ(constants[0], nullptr);
    device->DestroyComputeBuffer(buffer);
    device->DestroyComputeProgram(program);
}

// One set of lists has to serve several programs. Values moves from binding 2 in the first program
// to 5 in the second and must follow; Other is missing from the second and must go.
TEST_F(GLESCompute, MergingAnotherProgramRebindsSharedBuffersAndDropsMissingOnes)
{
    ComputeProgram* first = Make("#version 310 es\n"
                                 "layout(local_size_x = 1) in;\n"
                                 "layout(std430, binding = 2) buffer Values { uint values[]; };\n"
                                 "layout(std430, binding = 3) buffer Other { uint other[]; };\n"
                                 "void main() { values[0] = other[0]; }\n");
    ComputeProgram* second = Make("#version 310 es\n"
                                  "layout(local_size_x = 1) in;\n"
                                  "layout(std430, binding = 5) buffer Values { uint values[]; };\n"
                                  "void main() { values[0] = 1u; }\n");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ComputeProgramResourceLists lists;
    std::vector<ComputeUniformBlock> blocks;
    std::vector<ComputeSamplerEntry> samplers;
    device->ResolveComputeProgramResources(first, lists, blocks, samplers, false);
    ASSERT_EQ(lists.constantBuffers.size(), 2u);
    // High bits of a binding word belong to the caller.
    for (ComputeResourceEntry& entry : lists.constantBuffers)
        entry.value |= 0x70000;
    // An entry that neither program declares. If merging only added to the block bindings, it
    // would still be there afterwards.
    lists.blockBindings.push_back({1, 1});

    device->ResolveComputeProgramResources(second, lists, blocks, samplers, true);
    EXPECT_TRUE(lists.blockBindings.empty()) << "block bindings are rebuilt every time";
    ASSERT_EQ(lists.constantBuffers.size(), 1u);
    ASSERT_EQ(lists.bindPoints.size(), 1u);
    EXPECT_EQ(lists.constantBuffers[0].nameID, ConstantBufferNameID("Values"));
    // The entry was 0x70002 before the merge. Only the low 16 bits take the new binding, 5, and
    // the caller's 0x70000 is carried over.
    EXPECT_EQ(lists.constantBuffers[0].value, 0x70005);
    EXPECT_EQ(lists.bindPoints[0].index, 5);

    // The last argument is false, which would normally refill the lists, yet without a program
    // they have to stay as the merge left them.
    device->ResolveComputeProgramResources(nullptr, lists, blocks, samplers, false);
    EXPECT_EQ(lists.constantBuffers.size(), 1u) << "a null program changes nothing";
    device->DestroyComputeProgram(first);
    device->DestroyComputeProgram(second);
}

// Supplies too few, too many and exactly enough values for an ivec4. Too few is refused with a
// message, too many is cut down to four with a message, and the exact count passes silently.
TEST_F(GLESCompute, PlainUniformsTakeTheExpectedElementCount)
{
    ComputeProgram* program = Make("#version 310 es\n"
                                   "layout(local_size_x = 1) in;\n"
                                   "layout(std430, binding = 0) buffer Out { ivec4 result; };\n"
                                   "uniform ivec4 value;\n"
                                   "void main() { result = value; }\n");
    ASSERT_NE(program, nullptr);
    auto& gl = device->GetDispatch().gl;
    const GLint location = gl.glGetUniformLocation(program->name, "value");
    ASSERT_GE(location, 0);
    ComputeUniformDesc uniform;
    uniform.baseType = ComputeUniformDesc::kInt;
    uniform.location = location;
    // Four columns of kInt make four elements, which is the count that the supplied byte size is
    // measured against.
    uniform.columns = 4;
    struct Case
    {
        int supplied;
        const char* message;
        bool set;
    };
    // Five values, so that the case supplying five still reads within the array.
    const int32_t data[5] = {1, 2, 3, 4, 5};
    // GL sets uniforms to zero when a program links, so this is what the refused first case must
    // leave behind. The array is kept across the loop: once a case sets the uniform, the later
    // comparison expects 1, 2, 3, 4. The refused case has to come first, since all cases share the
    // same data and a wrongful write would otherwise go unnoticed.
    int32_t expected[4] = {0, 0, 0, 0};
    for (const Case& c :
         {Case{3, "Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.", false},
          Case{5, "Trying to set uniform with 5 elements whereas only 4 were expected.", true}, Case{4, nullptr, true}})
    {
        LogCapture log;
        // The size is in bytes, 4 for each int, so three elements arrive as 12 bytes.
        device->UpdateComputeConstantBuffers(program, uniform, size_t(c.supplied) * 4, data);
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        else
            EXPECT_TRUE(log.Text().empty()) << log.Text();
        if (c.set)
            std::copy(data, data + 4, expected);
        GLint read[4] = {};
        // Asks GL for the value stored in the program, so the check needs neither a dispatch nor a
        // readback.
        gl.glGetUniformiv(program->name, location, read);
        EXPECT_EQ(std::vector<GLint>(read, read + 4), std::vector<GLint>(expected, expected + 4)) << c.supplied;
    }
    device->DestroyComputeProgram(program);
}

// Follows an append counter over several dispatches and copies its value out after each one. The
// count must carry on from one dispatch to the next unless a reset is asked for.
TEST_F(GLESCompute, CounterBufferCountsAppendsAndItsCountCopiesIntoABuffer)
{
    ComputeProgram* program = Make("#version 310 es\n"
                                   "layout(local_size_x = 1) in;\n"
                                   "layout(binding = 0, offset = 4) uniform atomic_uint Items_counter;\n"
                                   "layout(std430, binding = 1) buffer Items { uint items[]; };\n"
                                   "void main() {\n"
                                   "    uint slot = atomicCounterIncrement(Items_counter);\n"
                                   "    items[slot] = gl_GlobalInvocationID.x + 1u;\n"
                                   "}\n");
    ASSERT_NE(program, nullptr);
    ComputeProgramResourceLists lists;
    std::vector<ComputeUniformBlock> blocks;
    std::vector<ComputeSamplerEntry> samplers;
    device->ResolveComputeProgramResources(program, lists, blocks, samplers, false);
    ASSERT_EQ(lists.constantBuffers.size(), 1u);
    // A reference into the lists, used by the lambda below, so the lists must not be resolved
    // again while the test runs.
    const ComputeResourceEntry& items = lists.constantBuffers[0];
    EXPECT_EQ(items.counterBinding, 0) << "the counter named after the buffer belongs to it";
    EXPECT_EQ(items.counterOffset, 4);

    const ComputeBufferID buffer = device->CreateComputeBufferID();
    const ComputeBufferID counts = device->CreateComputeBufferID();
    device->CreateComputeBuffer(buffer, 16, 4, 0);
    device->CreateComputeBuffer(counts, 4, 4, 0);
    // Filled with 7 so that words no copy should reach can be told from words that received a
    // count.
    const uint32_t marker[4] = {7, 7, 7, 7};
    device->SetComputeBufferData(counts, marker, sizeof(marker));
    // Copying before the buffer had a counter copies nothing.
    device->CopyComputeBufferCount(buffer, counts, 0);

    const auto dispatch = [&](bool reset, int count) {
        ComputeShaderResources resources;
        // The inner braces carry the counter's binding, its byte offset and whether to start it
        // again from zero. Binding and offset come from reflection, which paired Items_counter
        // with Items by name.
        resources.randomWrites.push_back({items.value, buffer, {items.counterBinding, items.counterOffset, reset}});
        device->SetComputeResources(resources);
        device->DispatchComputeProgram(program, count, 1, 1);
    };
    // Five appends after a reset give 5, copied to byte 8, which is word 2. Three more without a
    // reset give 8, copied to byte 12, word 3. A count at byte 13 would end at byte 17 of a
    // 16-byte buffer, so that copy must do nothing. Words 0 and 1 keep their 7s, giving 7, 7, 5,
    // 8.
    dispatch(true, 5);
    device->CopyComputeBufferCount(buffer, counts, 8);
    dispatch(false, 3);
    device->CopyComputeBufferCount(buffer, counts, 12);
    // The last word of the destination is as far as a count may go.
    device->CopyComputeBufferCount(buffer, counts, 13);
    uint32_t copied[4] = {};
    device->GetComputeBufferData(counts, copied, sizeof(copied));
    EXPECT_EQ(std::vector<uint32_t>(copied, copied + 4), (std::vector<uint32_t>{7, 7, 5, 8}));

    dispatch(true, 2);
    device->CopyComputeBufferCount(buffer, counts, 0);
    device->GetComputeBufferData(counts, copied, 4);
    EXPECT_EQ(copied[0], 2u) << "the reset starts the count again";

    device->DestroyComputeBuffer(buffer);
    device->DestroyComputeBuffer(counts);
    device->DestroyComputeProgram(program);
}

namespace
{
// Registered under a texture ID, it answers the colour format as a render
// texture of the default format does.
class RandomWriteTexture : public Texture
{
public:
    explicit RandomWriteTexture(MemoryLabel label) : Texture(label) {}
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    // The size agrees with the 8 by 8 surfaces the tests create under the same texture ID.
    int GetWidth() const override { return 8; }
    int GetHeight() const override { return 8; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}
    RenderTextureFormat GetRenderTextureColorFormat() const override { return 0; }
    // Writes the base class's ID field directly. The tests also pass the same ID to
    // Texture::RegisterTextureID, which is what lets a lookup by ID find this object.
    void SetTextureID(uint32_t textureID) { m_TexID = textureID; }
};

// Records the order of barriers and blits, forwarding both to GL.
struct BarrierBlitRecorder
{
    // GL entry points are plain function pointers with no room for a context argument, so the log
    // and the saved originals have to be static.
    static inline std::vector<std::string> calls;
    static inline decltype(GLEntryPointsGLES::glMemoryBarrier) realBarrier = nullptr;
    static inline decltype(GLEntryPointsGLES::glBlitFramebuffer) realBlit = nullptr;

    static void Install(GLEntryPointsGLES& gl)
    {
        // The log is static and outlives a test, so entries left by an earlier one are dropped
        // here. Install must run only once on a given table: a second run would save Barrier and
        // Blit as the real functions, and each would then call itself without end.
        calls.clear();
        realBarrier = gl.glMemoryBarrier;
        realBlit = gl.glBlitFramebuffer;
        gl.glMemoryBarrier = &Barrier;
        gl.glBlitFramebuffer = &Blit;
    }
    static void Barrier(GLbitfield bits)
    {
        // Bits are logged in decimal: 8 is GL_TEXTURE_FETCH_BARRIER_BIT and 1024 is
        // GL_FRAMEBUFFER_BARRIER_BIT. Likewise a blit of 256 is one with GL_DEPTH_BUFFER_BIT.
        calls.push_back("barrier " + std::to_string(bits));
        realBarrier(bits);
    }
    static void Blit(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask,
                     GLenum filter)
    {
        calls.push_back("blit " + std::to_string(mask));
        realBlit(a, b, c, d, e, f, g, h, mask, filter);
    }
};
} // namespace

// Resolves depth into two textures, of which only one was bound for compute writes, and looks at
// the order of GL calls rather than at pixels.
TEST_F(GLESCompute, ADepthResolveIntoATextureComputeWroteIsPrecededByTheFramebufferBarrier)
{
    // The destination's texture ID belongs to a render texture that a
    // compute dispatch had bound as an image.
    ScopedObject<RandomWriteTexture> written;
    const GfxTextureID texture = device->CreateTextureID();
    written->SetTextureID(uint32_t(texture));
    Texture::RegisterTextureID(uint32_t(texture), written.object);
    // Created under the ID that is registered above, which ties the resolve destination to the
    // texture compute is about to bind.
    surfaces.push_back(device->CreateRenderDepthSurface(texture, 8, 8, 1, 2, DepthBufferFormat(2), 0));
    RenderSurfaceBase* destination = surfaces.back();
    Bind(MakeColor(8, 8), MakeDepth(8, 8));
    ClearTo(0, 0, 0);
    {
        // Whatever is logged while binding this texture as an image is captured and not checked.
        // The test depends only on the texture counting as written once the dispatch has run.
        LogCapture quiet;
        ComputeShaderResources resources;
        resources.randomWrites.push_back({kComputeImageBinding | 0, uint32_t(texture), {}});
        device->SetComputeResources(resources);
    }
    // The shader stores nothing. Being bound for random writes during a dispatch is enough for the
    // texture to count as written.
    ComputeProgram* program = Make("#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
    ASSERT_NE(program, nullptr);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->DestroyComputeProgram(program);

    RenderSurfaceBase* untouched =
        device->CreateRenderDepthSurface(device->CreateTextureID(), 8, 8, 1, 2, DepthBufferFormat(2), 0);
    surfaces.push_back(untouched);

    BarrierBlitRecorder::Install(device->GetDispatch().gl);
    // The untouched surface goes first on purpose. After the other one, a framebuffer barrier
    // would already have been issued, and a missing barrier here would prove nothing.
    device->ResolveDepthIntoTexture(nullptr, untouched);
    device->ResolveDepthIntoTexture(nullptr, destination);
    EXPECT_EQ(BarrierBlitRecorder::calls, (std::vector<std::string>{"blit 256", "barrier 1024", "blit 256"}))
        << "only the texture compute wrote needs the framebuffer barrier, before its resolve";
}

// A texture written as an image is fetched by a draw only after the
// texture-fetch barrier, and uploaded into only after the texture-update one.
TEST_F(GLESCompute, ATextureComputeWroteWaitsForTheFetchAndUpdateBarriers)
{
    ScopedObject<RandomWriteTexture> written;
    RenderSurfaceBase* target = MakeColor(8, 8);
    const GfxTextureID texture = GfxTextureID(target->textureID);
    // The colour surface's own texture ID is registered, so the same texture can be bound as an
    // image for compute and as a sampled texture for draws.
    written->SetTextureID(uint32_t(texture));
    Texture::RegisterTextureID(uint32_t(texture), written.object);
    const GfxTextureBinding binding{int32_t(texture), 0, 0};

    BarrierBlitRecorder::Install(device->GetDispatch().gl);
    device->SetTextures(kShaderFragment, 1, &binding);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(BarrierBlitRecorder::calls.empty()) << "nothing wrote the texture yet";

    ComputeShaderResources resources;
    resources.randomWrites.push_back({kComputeImageBinding | 0, uint32_t(texture), {}});
    device->SetComputeResources(resources);
    ComputeProgram* program = Make("#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
    ASSERT_NE(program, nullptr);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->DestroyComputeProgram(program);

    // The draw that follows fetches from a texture written since the last barrier, so it issues
    // one. The second draw finds no newer write and issues none.
    device->SetTextures(kShaderFragment, 1, &binding);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(BarrierBlitRecorder::calls, std::vector<std::string>{"barrier 8"}) << "one fetch barrier, then none";

    // The fetch barrier does not stand in for the update barrier. The update bit is missing from
    // the pending mask before the upload and present after it.
    EXPECT_EQ(device->GetPendingMemoryBarriers() & GL_TEXTURE_UPDATE_BARRIER_BIT, 0u);
    const uint8_t pixels[8 * 8 * 4] = {};
    device->UploadTextureSubData2D(texture, pixels, sizeof(pixels), 0, 0, 0, 8, 8, kTexFormatRGBA32, 0);
    EXPECT_NE(device->GetPendingMemoryBarriers() & GL_TEXTURE_UPDATE_BARRIER_BIT, 0u);
}

// Samples one texture with each of the four sampler kinds, then checks that the sampler objects
// are shared between units and that draws do not inherit them.
TEST_F(GLESCompute, TexturesAreSampledWithTheKindTheDispatchAsksFor)
{
    if (!GetGraphicsCaps().gles.hasSamplerObjects)
        ORVEX_SKIP_WITHOUT_GLES() << "the context has no sampler objects";
    ComputeProgram* program = Make("#version 310 es\n"
                                   "layout(local_size_x = 1) in;\n"
                                   "layout(binding = 3) uniform highp sampler2D source;\n"
                                   "layout(std430, binding = 0) buffer Out { highp float red; };\n"
                                   "void main() { red = textureLod(source, vec2(0.5, 0.5), 0.0).r; }\n");
    ASSERT_NE(program, nullptr);
    // Black then white: halfway between the two texel centres.
    const GfxTextureID texture = device->CreateTextureID();
    // At u = 0.5 the sample point lies on the border of the two texels. Linear filtering averages
    // them to 0.5, while nearest picks the second, white one and gives 1.0. Kinds 1 and 3 are
    // expected to filter, kinds 0 and 2 are not.
    const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 1, kTexFormatRGBA32, 1, 0, 0);
    const ComputeBufferID output = device->CreateComputeBufferID();
    device->CreateComputeBuffer(output, 1, 4, 0);
    struct Case
    {
        int kind;
        float red;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{1, 0.5f}, Case{2, 1.0f}, Case{3, 0.5f}})
    {
        ComputeShaderResources resources;
        // Unit 3 matches the binding of the sampler in the shader. The last member selects the
        // sampler kind, and it is all that changes between the cases.
        resources.textures.push_back({texture, 3, 2, c.kind});
        resources.randomWrites.push_back({0, output, {}});
        device->SetComputeResources(resources);
        device->DispatchComputeProgram(program, 1, 1, 1);
        // Starts at a value no case expects, so a readback that copied nothing fails the check.
        float red = -1;
        device->GetComputeBufferData(output, &red, sizeof(red));
        EXPECT_NEAR(red, c.red, 0.02f) << "sampler kind " << c.kind;
    }
    GLint bound = -1;
    // GL_SAMPLER_BINDING is reported for the active unit, so the unit has to be selected before
    // each query. Unit 3 still holds the sampler of the last case, kind 3.
    device->GetDispatch().SetActiveTextureUnit(3);
    device->GetDispatch().gl.glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    const GLint kindThree = bound;
    EXPECT_NE(kindThree, 0);
    // Another unit asking for the same kind shares its sampler object.
    ComputeShaderResources shared;
    shared.textures.push_back({texture, 5, 2, 3});
    device->SetComputeResources(shared);
    device->GetDispatch().SetActiveTextureUnit(5);
    device->GetDispatch().gl.glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(bound, kindThree);
    // A draw binds its textures without a sampler kind: the texture's own settings apply again.
    GfxTextureBinding binding;
    binding.textureID = texture;
    binding.unit = 3;
    // Binding sampler 0 is how GL returns a unit to the texture's own parameters. The call must do
    // this even though the texture on the unit stays the same.
    device->SetTextures(kShaderFragment, 1, &binding);
    device->GetDispatch().SetActiveTextureUnit(3);
    device->GetDispatch().gl.glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "draws after the dispatch sample with the texture's own settings";
    device->DestroyComputeBuffer(output);
    device->DeleteTexture(texture);
    device->DestroyComputeProgram(program);
}

// Checks the cache of what each texture unit holds, texture and sampler separately, by counting
// the GL calls that get through.
TEST_F(GLESCompute, TextureUnitsBindOnlyWhatChanged)
{
    const GfxTextureID texture = device->CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    device->UploadTexture2D(texture, 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    GfxTextureBinding binding;
    binding.textureID = texture;
    binding.unit = 6;
    device->SetTextures(kShaderFragment, 1, &binding);
    // Installed after the first bind, so the repeated one has to make no GL call whatever for the
    // total to stay 0.
    InstallCountingEntryPoints(device->GetDispatch().gl);
    device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(g_GLCallCount, 0) << "the unit holds the texture already";

    ComputeShaderResources resources;
    // Same texture and same unit as before, but now with a sampler kind. One sampler object is
    // created and bound, and the texture is left alone.
    resources.textures.push_back({texture, 6, 2, 1});
    device->SetComputeResources(resources);
    EXPECT_EQ(GL_CALLS(glBindTexture), 0);
    EXPECT_EQ(GL_CALLS(glGenSamplers), 1);
    EXPECT_EQ(GL_CALLS(glBindSampler), 1) << "only the sampler kind changed";
    device->SetComputeResources(resources);
    EXPECT_EQ(GL_CALLS(glBindSampler), 1);

    // A deleted texture leaves the unit unknown: binding a new one there binds again.
    device->DeleteTexture(texture);
    // GL may hand the freed name to the next texture. A cache that still remembered the old name
    // would then take the new texture as already bound and skip the call.
    const GfxTextureID next = device->CreateTextureID();
    device->UploadTexture2D(next, 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);
    // Read after the upload, which may bind the texture for its own purposes. Only the bind made
    // by SetTextures is meant to count.
    const int before = GL_CALLS(glBindTexture);
    binding.textureID = next;
    device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(device->GetDispatch().GetBoundTexture(6), GLuint(device->GetNativeTextureName(next)));
    EXPECT_EQ(GL_CALLS(glBindTexture), before + 1);
    // The first of the two calls bound the sampler for kind 1; this second one removes it again
    // for the draw.
    EXPECT_EQ(GL_CALLS(glBindSampler), 2) << "back to the texture's own settings";
    device->DeleteTexture(next);
}

namespace
{
// A full-screen triangle whose fragments read their colour from one storage
// block, append their position to another through the counter named after
// it, and mark their texel of an image.
const char* const kStorageAndImageProgram =
    "!!GLES31#version 310 es\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "layout(std430, binding = 0) readonly buffer Tint { vec4 tint; };\n"
    "layout(std430, binding = 2) buffer Hits { uint hits[]; };\n"
    "layout(binding = 1, offset = 4) uniform atomic_uint Hits_counter;\n"
    "layout(binding = 3, rgba8) uniform writeonly highp image2D _Marks;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "    uint slot = atomicCounterIncrement(Hits_counter);\n"
    "    hits[slot] = uint(gl_FragCoord.x) + 100u * uint(gl_FragCoord.y);\n"
    "    imageStore(_Marks, ivec2(gl_FragCoord.xy), vec4(0.0, 1.0, 0.0, 1.0));\n"
    "    color = tint;\n"
    "}\n"
    "#endif\n";

// Installs the device for the scope: programs record storage blocks the way
// the renderer of the real device keeps them.
struct ScopedInstalledDevice
{
    // The old device is saved in the initialiser list, before the body replaces it. The destructor
    // puts it back however the scope is left.
    explicit ScopedInstalledDevice(GfxDevice* device) : previous(GetGfxDeviceUnchecked()) { SetGfxDevice(device); }
    ~ScopedInstalledDevice() { SetGfxDevice(previous); }
    GfxDevice* const previous;
};
} // namespace

// The program's parameter record holds its storage blocks by binding, the
// holes filled with placeholders, each with the atomic counter named after
// it, and its images with their units; a draw reads the block the values
// buffer names and writes the random-write targets the device binds at the
// blocks' and images' indices, the appended count starting again each draw.
TEST_F(GLESCompute, StorageBlocksAndImagesOfADrawnProgramAreRecordedAndBound)
{
    // ES 3.1 allows all three fragment-stage limits to be zero, so they have to be queried. The
    // program needs two storage blocks, one image and one counter.
    GLint fragmentBlocks = 0;
    GLint fragmentImages = 0;
    GLint fragmentCounters = 0;
    auto& gl = device->GetDispatch().gl;
    gl.glGetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &fragmentBlocks);
    gl.glGetIntegerv(GL_MAX_FRAGMENT_IMAGE_UNIFORMS, &fragmentImages);
    gl.glGetIntegerv(GL_MAX_FRAGMENT_ATOMIC_COUNTERS, &fragmentCounters);
    if (fragmentBlocks < 2 || fragmentImages < 1 || fragmentCounters < 1)
        GTEST_SKIP() << "the context's fragment stage has no storage blocks, images or atomic counters";

    GpuProgramCreationOutput output;
    GpuProgramUsedNames usedNames;
    // Creating the program fills in usedNames through this pointer as well as output.params. Both
    // are read further down, so they must live as long as the test uses them.
    output.reflectionContext = &usedNames;
    GlslGpuProgramGLES* program = nullptr;
    {
        // The device is installed only while the program is being created, when its storage blocks
        // are recorded.
        ScopedInstalledDevice installed(device.get());
        program = device->CreateGlslProgram(kStorageAndImageProgram, output);
    }
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& parameters = *output.params;
    const int tint = PropertyName("Tint").index;
    const int hits = PropertyName("Hits").index;
    const auto& buffers = parameters.GetBufferParams();
    ASSERT_EQ(buffers.size(), 3u);
    // Flattens a record to name, binding, counter binding and counter offset. A counter binding of
    // -1 means the block has no counter.
    const auto asTuple = [](const GpuProgramParameters::BufferParameter& p) {
        return std::vector<int>{p.nameID, p.bindIndex, p.backEndValues[0], p.backEndValues[1]};
    };
    EXPECT_EQ(asTuple(buffers[0]), (std::vector<int>{tint, 0, -1, 0})) << "no counter is named after it";
    EXPECT_EQ(asTuple(buffers[1]), (std::vector<int>{-1, 0, -1, -1})) << "the unused binding holds a placeholder";
    EXPECT_EQ(asTuple(buffers[2]), (std::vector<int>{hits, 2, 1, 4})) << "its counter's binding and offset";
    ASSERT_EQ(parameters.GetImageParams().size(), 1u);
    EXPECT_EQ(parameters.GetImageParams()[0].nameID, PropertyName("_Marks").index);
    EXPECT_EQ(parameters.GetImageParams()[0].unit, 3);
    EXPECT_TRUE(parameters.GetValueParams().empty()) << "the atomic counter is no value";
    // The placeholder takes a slot in the values too, so the array given to the draw needs three
    // entries although the shader has two blocks.
    EXPECT_EQ(parameters.GetValuesSize(), 3 * GpuProgramParameters::kBufferValueSize) << "images take no values";
    // Only the two buffers are listed, in ascending order. Their property indices depend on which
    // name was registered first, hence the min and max.
    EXPECT_EQ(usedNames.names, (std::vector<int32_t>{std::min(tint, hits), std::max(tint, hits)}));
    EXPECT_EQ(usedNames.valueSize, 8u);

    // The colour comes from the buffer the values name; the appends go to the
    // random-write buffer at the block's binding, the marks to the image at
    // its unit.
    const ComputeBufferID tintBuffer = device->CreateComputeBufferID();
    const ComputeBufferID hitsBuffer = device->CreateComputeBufferID();
    const ComputeBufferID counts = device->CreateComputeBufferID();
    device->CreateComputeBuffer(tintBuffer, 1, 16, 0);
    // Each draw covers 64 pixels and appends once for each. With 128 slots, two draws fit even
    // without a reset, which would then show as a count of 128 instead of 64.
    device->CreateComputeBuffer(hitsBuffer, 128, 4, 0);
    device->CreateComputeBuffer(counts, 2, 4, 0);
    const float magenta[4] = {1, 0, 1, 1};
    device->SetComputeBufferData(tintBuffer, magenta, sizeof(magenta));
    ScopedObject<RandomWriteTexture> marks;
    const GfxTextureID marksTexture = device->CreateTextureID();
    marks->SetTextureID(uint32_t(marksTexture));
    Texture::RegisterTextureID(uint32_t(marksTexture), marks.object);
    surfaces.push_back(device->CreateRenderColorSurface(marksTexture, 8, 8, 1, 1, 2, kRGBA8, 0));
    RenderSurfaceBase* image = surfaces.back();
    RenderSurfaceBase* target = MakeColor(8, 8);
    Bind(target, nullptr);
    ClearTo(0, 0, 0);
    // The image is cleared through a framebuffer of its own, so green found in it later must come
    // from the shader. The target is bound again afterwards for the draws.
    Bind(image, nullptr);
    ClearTo(0, 0, 0);
    Bind(target, nullptr);

    // One word for each recorded buffer. Word 0 names the buffer for Tint, word 1 belongs to the
    // placeholder, and word 2 stays 0 because Hits gets its buffer from the random-write target.
    const uint32_t values[3] = {uint32_t(tintBuffer), 0, 0};
    const GpuProgramConstantData data{reinterpret_cast<const uint8_t*>(values), sizeof(values)};
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* stageParameters[kShaderTypeCount] = {nullptr, &parameters};
    const GpuProgramConstantData* stageData[kShaderTypeCount] = {nullptr, &data};
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(noCull));
    device->SetShadersThreadable(programs, stageParameters, stageData);
    // Random-write slots are matched by number: 2 is the binding of Hits and 3 the unit of _Marks.
    device->SetRandomWriteTargetBuffer(2, hitsBuffer);
    device->SetRandomWriteTargetTexture(3, marksTexture);
    // Two identical draws, whose counts go to words 0 and 1. The second starts its count again and
    // overwrites the same 64 slots of the buffer.
    for (int offset : {0, 4})
    {
        device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        device->CopyComputeBufferCount(hitsBuffer, counts, offset);
    }
    EXPECT_EQ(ReadPixel(3, 5), (Rgba{255, 0, 255, 255}));

    uint32_t counted[2] = {};
    device->GetComputeBufferData(counts, counted, sizeof(counted));
    EXPECT_EQ(std::vector<uint32_t>(counted, counted + 2), (std::vector<uint32_t>{64, 64}))
        << "every draw resets the counter";
    std::vector<uint32_t> appended(64);
    device->GetComputeBufferData(hitsBuffer, appended.data(), appended.size() * 4);
    // Fragments run in no fixed order, so the appended positions are sorted before they are
    // compared. The expected list is built in ascending order already, since x stays below 100;
    // the pixel at (3, 5) is 503.
    std::sort(appended.begin(), appended.end());
    std::vector<uint32_t> expected;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            expected.push_back(x + 100 * y);
    EXPECT_EQ(appended, expected) << "each fragment appended its position once";

    // Only resolves order image writes before framebuffer reads.
    device->ClearRandomWriteTargets();
    // Issued straight through GL, since the read that follows is not a resolve and would not order
    // the shader's image stores by itself.
    gl.glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
    Bind(image, nullptr);
    Rgba green;
    for (int i = 0; i < 64; ++i)
        green.insert(green.end(), {0, 255, 0, 255});
    EXPECT_EQ(Read(0, 0, 8, 8), green) << "every fragment marked its texel";

    BindScreen();
    for (ComputeBufferID buffer : {tintBuffer, hitsBuffer, counts})
        device->DestroyComputeBuffer(buffer);
    device->DestroyGpuProgram(program);
}

// Uses no fixture, because the device must be brought up at the lower level. The shader text is
// valid for ES 3.1, so the null program is down to the level and not to the source.
TEST(GLESComputeAbsent, TheOpenGLES3LevelMakesNoComputeObjects)
{
    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi3);
    LogCapture quiet;
    GfxDeviceGLES device;
    ASSERT_TRUE(device.Init(kGLLevelES30));
    const char text[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), sizeof(text) - 1), nullptr);
    device.SetRandomWriteTargetBuffer(0, 1);
    EXPECT_FALSE(device.HasRandomWriteTargets());
    const uint32_t sizes[2] = {16, 32};
    // The first entry starts as a non-null dummy that is never dereferenced. Finding null there
    // afterwards shows that the call wrote to the array instead of returning early.
    ComputeConstantBuffer* buffers[2] = {reinterpret_cast<ComputeConstantBuffer*>(&device), nullptr};
    device.CreateComputeConstantBuffers(2, sizes, buffers);
    EXPECT_EQ(buffers[0], nullptr);
}
