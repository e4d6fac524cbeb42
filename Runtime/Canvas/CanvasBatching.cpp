/*
 * Groups canvas elements into draw calls and writes their combined geometry. MakeCanvasDrawItems
 * drops what would not be visible and takes a reference on the mesh data of each kept draw.
 * SortCanvasDrawItems derives depths from overlaps, so that items with equal state can move next
 * to each other. BuildCanvasBatches cuts the sorted list into batches by material and sub-batches
 * by texture and clipping, leaving one record per item. WriteCanvasGeometry fills the buffers in
 * record order, and ReleaseCanvasDrawRecords gives the references back, which is needed even when
 * no geometry is written.
 */
#include "Runtime/Canvas/CanvasBatching.h"

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
// The overlap grid's cells are squares of this many canvas units.
constexpr double kGridCellSize = 120.0;
// An element covering more cells than this (or of unbounded size) keeps its
// hierarchy position as a barrier instead of entering the grid, so that one
// huge element cannot make the sort walk millions of cells.
constexpr double kMaxGridCellsPerItem = 65536.0;
constexpr float kClipRectTolerance = 1e-6f;
constexpr int kTextureDimension2D = 2;

// All four comparisons are strict, so edges that merely touch do not count: a maximum of 100
// against a minimum of 100 is no overlap.
bool OverlapsStrictly(const Vector4f& thisMax, const Vector4f& otherMin)
{
    return thisMax.x > otherMin.x && thisMax.y > otherMin.y && thisMax.z > otherMin.z && thisMax.w > otherMin.w;
}

// The absolute tolerance keeps tiny rounding differences between equal clip rects from splitting a
// batch.
bool SameClipRect(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= kClipRectTolerance && std::fabs(a.y - b.y) <= kClipRectTolerance &&
           std::fabs(a.width - b.width) <= kClipRectTolerance && std::fabs(a.height - b.height) <= kClipRectTolerance;
}

// Material, texture and clipping agree, so the two can draw in one call.
bool CanShareBatch(const CanvasDrawItem& a, const CanvasDrawItem& b)
{
    // The rects are compared only when clipping is on; by then both flags are known to be equal.
    return a.material == b.material && a.clipEnabled == b.clipEnabled && a.texture == b.texture &&
           a.alphaTexture == b.alphaTexture && (!a.clipEnabled || SameClipRect(a.clipRect, b.clipRect));
}

// Nested canvases pass unchecked, since they only mark a place in the order. Anything else needs
// geometry, a non-empty overlap box, some opacity and a live material. A NaN in the box fails the
// comparisons and drops the item. The caller holds the object map lock for the material lookup.
bool IsValidItem(const CanvasDrawItem& item)
{
    if (item.nestedCanvas)
        return true;
    const Vector4f& lo = item.overlapMin;
    const Vector4f& hi = item.overlapMax;
    return item.meshData != nullptr && item.subMesh.vertexCount != 0 && item.subMesh.indexCount != 0 && lo.x < hi.x &&
           lo.y < hi.y && lo.z < hi.z && lo.w < hi.w && !item.cull && item.groupAlpha > 0.0f && item.color.a > 0.0f &&
           FindLiveObject(item.material) != nullptr;
}

void FillItem(CanvasDrawItem& item, const CanvasRenderNode& node, int slot, int itemIndex)
{
    // A slot beyond the node's draws gets material 0 and an empty sub-mesh. This happens for a
    // node without draws, which still gets one slot.
    const bool drawn = slot < node.drawCount;
    item.material = drawn ? node.materials[slot] : 0;
    item.texture = node.texture;
    item.meshData = node.meshData;
    item.subMesh = drawn ? node.subMeshes[slot] : SubMesh();
    if (!drawn)
        item.subMesh.localAABB = AABB();
    item.itemIndex = itemIndex;
    item.matrix = node.matrix;
    item.overlapMin = node.overlapMin;
    item.overlapMax = node.overlapMax;
    item.canvasBounds = node.canvasBounds;
    item.color = node.color;
    item.groupAlpha = node.groupAlpha;
    item.clipRect = node.clipRect;
    item.alphaTexture = node.alphaTexture;
    item.clipEnabled = node.clipEnabled;
    item.nestedCanvas = node.nestedCanvas;
    item.flat = node.flat;
    item.cull = node.cull;
    item.valid = 0;
}

// What the overlap grid keeps of an item placed in it.
struct GridEntry
{
    // Counted from the last clearing of the grid; SortCanvasDrawItems adds the base depth.
    int32_t depth;
    // Points into the array being sorted, which therefore must not move while the grid is in use.
    const CanvasDrawItem* item;
};

class OverlapGrid
{
public:
    // Cells an item covers, or false when there are too many to walk.
    static bool CellRange(const CanvasDrawItem& item, int& x0, int& x1, int& y0, int& y1)
    {
        // The range is half open. An item from x = 100 to x = 250 gives floor(0.83) = 0 and
        // ceil(2.08) = 3, so it covers columns 0, 1 and 2.
        const double fx0 = std::floor(double(item.overlapMin.x) / kGridCellSize);
        const double fy0 = std::floor(double(item.overlapMin.y) / kGridCellSize);
        double fx1 = std::ceil(double(item.overlapMax.x) / kGridCellSize);
        double fy1 = std::ceil(double(item.overlapMax.y) / kGridCellSize);
        // An item without width that lies on a cell border would cover no cell, so at least one is
        // taken.
        fx1 = std::max(fx1, fx0 + 1.0);
        fy1 = std::max(fy1, fy0 + 1.0);
        const double cells = (fx1 - fx0) * (fy1 - fy0);
        // Checked in doubles before the conversion to int, so that infinite or NaN boxes are
        // turned away here. A square of 256 by 256 cells, exactly 65536, still passes.
        if (!std::isfinite(cells) || cells > kMaxGridCellsPerItem)
            return false;
        x0 = int(fx0);
        x1 = int(fx1);
        y0 = int(fy0);
        y1 = int(fy1);
        return true;
    }

    // The depth the item needs below everything it overlaps, then the item
    // is stored with it in every cell it covers.
    int32_t Place(const CanvasDrawItem& item, int x0, int x1, int y0, int y1)
    {
        int32_t depth = 0;
        for (int x = x0; x < x1; ++x)
        {
            for (int y = y0; y < y1; ++y)
            {
                auto cell = m_Cells.find(CellKey{x, y});
                if (cell != m_Cells.end())
                    depth = std::max(depth, CellDepth(cell->second, item));
            }
        }
        // A second pass, because the depth is final only after every covered cell has been looked
        // at, and all cells must store the same value.
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                m_Cells[CellKey{x, y}].push_back({depth, &item});
        return depth;
    }

    void Clear() { m_Cells.clear(); }

private:
    // A cell's column, then its row.
    typedef std::pair<int, int> CellKey;

    static int32_t CellDepth(const std::vector<GridEntry>& entries, const CanvasDrawItem& item)
    {
        const GridEntry* deciding = nullptr;
        for (const GridEntry& entry : entries)
        {
            if (!OverlapsStrictly(item.overlapMax, entry.item->overlapMin))
                continue;
            if (deciding == nullptr || entry.depth > deciding->depth)
                deciding = &entry;
        }
        if (deciding == nullptr)
            return 0;
        // Sharing a batch with the deciding item lets this one stay at its depth. Over a deciding
        // item at depth 3 it gets 3 when material, textures and clipping agree, otherwise 4, so
        // that it is drawn later.
        return CanShareBatch(*deciding->item, item) ? deciding->depth : deciding->depth + 1;
    }

    // Sparse, so only cells that hold an item take memory, and negative cell coordinates need no
    // offset.
    std::map<CellKey, std::vector<GridEntry>> m_Cells;
};

struct SortKey
{
    int32_t depth;
    int32_t material;
    uint32_t texture;
    int32_t itemIndex;
    // Index in the unsorted array, used to fetch the item after sorting and not compared.
    int32_t position;

    // Depth comes first to keep the drawing order of overlapping items. Within a depth, material
    // and then texture bring together what can share a draw call. The item index settles the rest,
    // so equal keys keep their node order although std::sort is not stable.
    friend bool operator<(const SortKey& a, const SortKey& b)
    {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.texture != b.texture)
            return a.texture < b.texture;
        return a.itemIndex < b.itemIndex;
    }
};

// Reads one vertex channel of a record's mesh from its first vertex on;
// absent when the mesh lacks it in the wanted format or the range leaves it.
struct ChannelReader
{
    const uint8_t* pointer = nullptr;
    uint32_t stride = 0;

    ChannelReader(const VertexData& data, int channel, uint8_t format, uint8_t dimension, uint32_t first,
                  uint32_t count)
    {
        const VertexChannelInfo& info = data.GetChannel(channel);
        const uint8_t* base = data.GetChannelPointer(channel);
        // A channel with more components than wanted is accepted. The sum is made in 64 bits so
        // that a large first vertex cannot wrap around and pass.
        if (base == nullptr || info.format != format || info.dimension < dimension ||
            uint64_t(first) + count > data.GetVertexCount())
            return;
        stride = data.GetChannelStride(channel);
        pointer = base + size_t(first) * stride;
    }

    template<class T>
    bool Read(uint32_t vertex, T& out) const
    {
        // The output is left untouched when the channel is absent, so callers set their default
        // before reading.
        if (pointer == nullptr)
            return false;
        std::memcpy(&out, pointer + size_t(vertex) * stride, sizeof(T));
        return true;
    }
};

Vector3f RotateNormal(const float n[3][3], const Vector3f& v)
{
    return Vector3f(n[0][0] * v.x + n[0][1] * v.y + n[0][2] * v.z, n[1][0] * v.x + n[1][1] * v.y + n[1][2] * v.z,
                    n[2][0] * v.x + n[2][1] * v.y + n[2][2] * v.z);
}

// Clamps and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToColorByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The sRGB curve up to 1, a plain 2.2 power from there on. For example, 0.5 becomes about 0.214.
float ToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}

void WriteRecordVertices(const CanvasDrawRecord& record, bool linear, UIVertex* out)
{
    const VertexData& data = record.meshData->m_VertexData;
    const uint32_t first = record.firstVertex;
    const uint32_t count = record.vertexCount;
    const ChannelReader positions(data, kShaderChannelVertex, kVertexFormatFloat, 3, first, count);
    const ChannelReader normals(data, kShaderChannelNormal, kVertexFormatFloat, 3, first, count);
    const ChannelReader colors(data, kShaderChannelColor, kVertexFormatColor, 4, first, count);
    const ChannelReader uv0s(data, kShaderChannelTexCoord0, kVertexFormatFloat, 2, first, count);
    const ChannelReader uv1s(data, kShaderChannelTexCoord1, kVertexFormatFloat, 2, first, count);
    const ChannelReader tangents(data, kShaderChannelTangent, kVertexFormatFloat, 4, first, count);

    const Matrix4x4f& m = record.matrix;
    float n[3][3];
    // The length of the matrix's first column serves as the scale of all axes. With a uniform
    // scale of 2 the factor is 0.5, so normals and tangents are rotated without growing. A column
    // of nearly zero length keeps the factor 1 to avoid dividing by zero.
    const float axisLength =
        std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
    const float scale = axisLength > 1e-6f ? 1.0f / axisLength : 1.0f;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            n[row][column] = m.Get(row, column) * scale;

    for (uint32_t i = 0; i < count; ++i)
    {
        UIVertex& vertex = out[i];
        Vector3f position;
        positions.Read(i, position);
        vertex.position = TransformCanvasPoint(m, position);
        Vector3f normal(0.0f, 0.0f, -1.0f);
        normals.Read(i, normal);
        vertex.normal = RotateNormal(n, normal);
        ColorRGBA32 color(255, 255, 255, 255);
        colors.Read(i, color);
        float channels[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
        // Only the mesh's own colour is converted. Alpha stays as it is, and the record's colour
        // is multiplied in unconverted.
        if (linear)
            for (int c = 0; c < 3; ++c)
                channels[c] = ToLinear(channels[c]);
        vertex.color =
            ColorRGBA32(ToColorByte(channels[0] * record.color.r), ToColorByte(channels[1] * record.color.g),
                        ToColorByte(channels[2] * record.color.b), ToColorByte(channels[3] * record.color.a));
        vertex.uv0 = Vector2f();
        uv0s.Read(i, vertex.uv0);
        vertex.uv1 = Vector2f();
        uv1s.Read(i, vertex.uv1);
        Vector4f tangent(1.0f, 0.0f, 0.0f, -1.0f);
        tangents.Read(i, tangent);
        const Vector3f turned = RotateNormal(n, Vector3f(tangent.x, tangent.y, tangent.z));
        // The fourth component is passed through unrotated, as it carries the handedness and not a
        // direction.
        vertex.tangent = Vector4f(turned.x, turned.y, turned.z, tangent.w);
    }
}

// Indices of the record's sub-mesh, moved to the record's place in its
// sub-batch; indices the mesh does not hold become the first vertex.
void WriteRecordIndices(const CanvasDrawRecord& record, uint32_t vertexPosition, uint16_t* out)
{
    const dynamic_array<uint8_t>& bytes = record.meshData->m_IndexBuffer;
    // Checked for the whole range at once: if its end lies outside the index buffer, every index
    // of the record falls back to the first vertex and the triangles collapse to a point.
    const bool inside = uint64_t(record.firstIndexByte) + uint64_t(record.indexCount) * 2 <= bytes.size();
    const uint32_t offset = vertexPosition - record.subBatchFirstVertex;
    for (uint32_t k = 0; k < record.indexCount; ++k)
    {
        uint16_t source = uint16_t(record.firstVertex);
        if (inside)
            std::memcpy(&source, bytes.data() + record.firstIndexByte + size_t(k) * 2, sizeof(source));
        // Mesh indices count from the start of the mesh, written ones from the start of the
        // sub-batch. With first vertex 4, source index 6 and an offset of 8, the result is 8 + (6
        // - 4) = 10.
        out[k] = uint16_t(offset + (uint32_t(source) - record.firstVertex));
    }
}
} // namespace

const CanvasShaderProperties& GetCanvasShaderProperties()
{
    // A local static is initialised once, even when several threads arrive together.
    static const CanvasShaderProperties names = [] {
        CanvasShaderProperties made;
        made.mainTex.Init("_MainTex");
        made.textureSampleAdd.Init("_TextureSampleAdd");
        made.useClipRect.Init("_UseClipRect");
        made.clipRect.Init("_ClipRect");
        made.useAlphaClip.Init("_UseAlphaClip");
        made.guiZTestMode.Init("orvex_GUIZTestMode");
        return made;
    }();
    return names;
}

int MakeCanvasDrawItems(const CanvasRenderNode* nodes, int first, int count, CanvasDrawItem* out, uint32_t& vertices,
                        uint32_t& indices)
{
    // Other threads read the instance-ID map only under its lock.
    ObjectMapLock lock;
    int kept = 0;
    for (int n = first; n < first + count; ++n)
    {
        const CanvasRenderNode& node = nodes[n];
        // At least one slot is tried, so that a nested canvas without draws of its own still
        // yields its item.
        const int draws = std::clamp(int(node.drawCount), 1, kMaxCanvasNodeDraws);
        for (int slot = 0; slot < draws; ++slot)
        {
            CanvasDrawItem& item = out[kept];
            FillItem(item, node, slot, kept);
            // The count does not advance, so the next candidate overwrites the rejected one and
            // the kept items stay contiguous.
            if (!IsValidItem(item))
                continue;
            item.valid = 1;
            if (!item.nestedCanvas)
            {
                // One reference per kept item keeps the mesh data alive through the later jobs. It
                // travels with the item into its record and ends in ReleaseCanvasDrawRecords.
                item.meshData->Retain();
                vertices += item.subMesh.vertexCount;
                indices += item.subMesh.indexCount;
            }
            ++kept;
        }
    }
    return kept;
}

// Flat items of a reasonable size get their depth from the grid; nested canvases and the rest act
// as barriers that nothing is sorted across. For a flat item, a barrier and another flat item, the
// depths are 0, 1 and 2.
void SortCanvasDrawItems(const CanvasDrawItem* items, int count, CanvasDrawItem* sorted)
{
    std::vector<SortKey> keys(static_cast<size_t>(count));
    OverlapGrid grid;
    int32_t maxDepth = 0;
    int32_t baseDepth = 0;
    bool afterBarrier = false;
    for (int i = 0; i < count; ++i)
    {
        const CanvasDrawItem& item = items[i];
        int32_t depth;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (item.flat && !item.nestedCanvas && OverlapGrid::CellRange(item, x0, x1, y0, y1))
        {
            if (afterBarrier)
            {
                // The first grid item after a barrier starts a new depth level above all earlier
                // ones. Older entries can then be forgotten, as nothing from here on can sort
                // below them.
                ++maxDepth;
                grid.Clear();
                baseDepth = maxDepth;
                afterBarrier = false;
            }
            depth = grid.Place(item, x0, x1, y0, y1) + baseDepth;
            maxDepth = std::max(maxDepth, depth);
        }
        else
        {
            // Each barrier takes a depth of its own, so neighbouring barriers keep their order
            // too.
            depth = ++maxDepth;
            afterBarrier = true;
        }
        keys[size_t(i)] = {depth, item.material, uint32_t(item.texture), item.itemIndex, i};
    }
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < count; ++i)
        sorted[i] = items[keys[size_t(i)].position];
}

void BuildCanvasBatches(CanvasBatchData& data, const CanvasDrawItem* sorted, int count, float canvasAlpha,
                        dynamic_array<CanvasDrawRecord>& records)
{
    const CanvasShaderProperties& names = GetCanvasShaderProperties();
    data.ClearBatches();
    // The canvas alpha is rounded to a step of 1/255: 0.5 becomes 128 / 255, about 0.502.
    const float canvasAlphaByte = float(int(canvasAlpha * 255.0f + 0.5f)) / 255.0f;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    int i = 0;
    while (i < count)
    {
        if (sorted[i].nestedCanvas)
        {
            data.batches.push_back({1, 0, data.subBatchesInUse, 0});
            // An empty record keeps the list at one record per sorted item; it is skipped when
            // geometry is written.
            records.emplace_back();
            ++i;
            continue;
        }
        CanvasBatch batch{0, sorted[i].material, data.subBatchesInUse, 0};
        // One batch runs as long as the material stays the same, and a nested canvas ends it. Each
        // pass of this loop makes one sub-batch.
        while (i < count && !sorted[i].nestedCanvas && sorted[i].material == batch.material)
        {
            const CanvasDrawItem& head = sorted[i];
            CanvasSubBatch& subBatch = data.TakeSubBatch();
            ShaderPropertyBlock& block = *subBatch.properties;
            block.Clear();
            block.SetTexture(names.mainTex, kTextureDimension2D, uint32_t(head.texture));
            const float add = head.alphaTexture ? 1.0f : 0.0f;
            const float sampleAddValue[4] = {add, add, add, 0.0f};
            block.SetVector(names.textureSampleAdd, sampleAddValue);
            block.SetFloat(names.useClipRect, head.clipEnabled ? 1.0f : 0.0f);
            subBatch.clipEnabled = head.clipEnabled;
            const Rectf& r = head.clipRect;
            // The shader gets the corners of the clip rect, not its size: x = 10 with width 30 is
            // passed as 10 and 40.
            const float clip[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
            block.SetVector(names.clipRect, clip);
            block.UpdateHash();
            // Indices take two bytes each, so with 6 indices already placed the sub-batch starts
            // at byte 12.
            const uint32_t firstIndexByte = 2 * indexTotal;
            const uint32_t firstVertex = vertexTotal;
            for (bool first = true; i < count; ++i, first = false)
            {
                const CanvasDrawItem& item = sorted[i];
                // The first item is taken without these checks, so the loop always advances, even
                // for a mesh above the limit by itself. The limit exists because written indices
                // are 16 bits wide and count from the sub-batch's first vertex.
                if (!first && (item.nestedCanvas || !CanShareBatch(head, item) ||
                               vertexTotal - firstVertex + item.subMesh.vertexCount > kMaxSubBatchVertices))
                    break;
                CanvasDrawRecord& record = records.emplace_back();
                record.meshData = item.meshData;
                record.firstVertex = item.subMesh.firstVertex;
                record.vertexCount = item.subMesh.vertexCount;
                record.firstIndexByte = item.subMesh.firstByte;
                record.indexCount = item.subMesh.indexCount;
                record.matrix = item.matrix;
                record.color = ColorRGBAf(item.color.r, item.color.g, item.color.b,
                                          canvasAlphaByte * item.color.a * item.groupAlpha);
                // WriteRecordIndices subtracts this from the record's own position, so the indices
                // start at 0 in each sub-batch.
                record.subBatchFirstVertex = firstVertex;
                record.valid = 1;
                vertexTotal += item.subMesh.vertexCount;
                indexTotal += item.subMesh.indexCount;
                EncapsulateBounds(data.bounds, item.canvasBounds);
            }
            // The index count is what was added since the start: with start byte 12 and a total of
            // 18 it is 18 - 12 / 2 = 12.
            subBatch.range = DrawBuffersRange{
                kPrimitiveTriangles,      firstIndexByte, indexTotal - firstIndexByte / 2, firstVertex, 0,
                vertexTotal - firstVertex};
            ++batch.subBatchCount;
        }
        data.batches.push_back(batch);
    }
}

// Records are laid out one after another in the order BuildCanvasBatches counted them, which is
// what makes the sub-batch ranges match the buffers. Records without a mesh take no space in
// either place.
void WriteCanvasGeometry(const CanvasDrawRecord* records, int count, bool linearColorSpace, UIVertex* vertices,
                         uint32_t vertexCapacity, uint16_t* indices, uint32_t indexCapacity)
{
    uint32_t v = 0;
    uint32_t i = 0;
    for (int r = 0; r < count; ++r)
    {
        const CanvasDrawRecord& record = records[r];
        if (!record.valid || record.meshData == nullptr)
            continue;
        // Stops at the first record that does not fit, instead of skipping it, since later ones
        // would land at positions their ranges do not expect.
        if (uint64_t(v) + record.vertexCount > vertexCapacity || uint64_t(i) + record.indexCount > indexCapacity)
            return;
        WriteRecordVertices(record, linearColorSpace, vertices + v);
        WriteRecordIndices(record, v, indices + i);
        v += record.vertexCount;
        i += record.indexCount;
    }
}

// Gives back the reference MakeCanvasDrawItems took for each item. The list is empty afterwards,
// so a second call releases nothing and the next rebuild starts from record 0.
void ReleaseCanvasDrawRecords(dynamic_array<CanvasDrawRecord>& records)
{
    for (CanvasDrawRecord& record : records)
    {
        if (record.valid && record.meshData != nullptr)
            record.meshData->Release(kMemVertexData);
        record.meshData = nullptr;
    }
    records.clear();
}
