/*
 * Schedules two geometry jobs on the null device, then ends them and checks buffer contents and
 * upload counters. The job callback fills whatever memory its output carries with one byte value,
 * so the mapped range shows up in the buffer. Reading back maps the buffer again, and the counters
 * are read through a live reference against values taken before the first end.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Fills what the job was given with its byte value.
void FillOutput(void* userData, const GeometryJobOutput& output)
{
    const int value = *static_cast<int*>(userData);
    if (output.vertices != nullptr)
        std::memset(output.vertices, value, output.vertexBytes);
    if (output.indices != nullptr)
        std::memset(output.indices, value, output.indexBytes);
}

std::vector<uint8_t> Contents(GfxDevice& device, VertexBuffer* buffer)
{
    // The write mapping doubles as a read of the stored bytes; it is not ended, and the upload
    // counters do not move.
    const auto* bytes = static_cast<const uint8_t*>(device.BeginVertexBufferWrite(buffer, 0, buffer->GetBufferSize()));
    return {bytes, bytes + buffer->GetBufferSize()};
}
} // namespace

TEST(GeometryJobsTest, JobsWriteMappedRangesThatEndingTheJobUnmapsOnce)
{
    NullGfxDevice device;
    VertexBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertices, 1, 8, nullptr, 0);
    std::memset(device.BeginVertexBufferWrite(vertices, 0, 8), 0, 8);
    IndexBuffer* indices = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(indices, 1, 4, nullptr, 0);

    int value = 7;
    GeometryJobOutput outputs[2];
    GeometryJobData jobs[2];
    jobs[0].handle = device.GetGeometryJobHandles().Allocate();
    jobs[0].output = &outputs[0];
    jobs[0].userData = &value;
    jobs[0].vertexBuffer = vertices;
    jobs[0].vertexOffset = 2;
    jobs[0].vertexBytes = 4;
    jobs[0].indexBuffer = indices;
    jobs[0].indexBytes = 4;
    // A range outside the buffer maps nothing: the job gets no memory.
    jobs[1] = jobs[0];
    jobs[1].handle = device.GetGeometryJobHandles().Allocate();
    jobs[1].output = &outputs[1];
    // The copied vertexBytes stays 4, so this asks for bytes 6 to 9 of an 8-byte buffer.
    jobs[1].vertexOffset = 6;
    jobs[1].indexBuffer = nullptr;
    device.ScheduleGeometryJobs(FillOutput, jobs, 2);

    EXPECT_NE(outputs[0].indices, nullptr);
    EXPECT_EQ(outputs[1].vertices, nullptr);
    // The size is still reported without memory, so a callback must test the pointer before
    // writing.
    EXPECT_EQ(outputs[1].vertexBytes, 4u);

    const GfxFrameCounters& counters = device.GetFrameStats().counters;
    const int vertexUploads = counters.vertexUploads;
    const int indexUploads = counters.indexUploads;
    device.EndGeometryJob(jobs[0].handle);
    EXPECT_EQ(Contents(device, vertices), (std::vector<uint8_t>{0, 0, 7, 7, 7, 7, 0, 0}));
    EXPECT_EQ(counters.vertexUploads, vertexUploads + 1);
    EXPECT_EQ(counters.indexUploads, indexUploads + 1);
    // A second end of the same handle uploads nothing more.
    device.EndGeometryJob(jobs[0].handle);
    EXPECT_EQ(counters.vertexUploads, vertexUploads + 1);

    device.EndAllGeometryJobs();
    EXPECT_FALSE(device.GetGeometryJobHandles().IsValid(jobs[1].handle));
    // Job 1 mapped nothing, so ending it adds no upload.
    EXPECT_EQ(counters.vertexUploads, vertexUploads + 1);

    device.DeleteVertexBuffer(vertices);
    device.DeleteIndexBuffer(indices);
}
