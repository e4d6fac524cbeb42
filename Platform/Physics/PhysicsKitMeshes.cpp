/*
 * Cooks triangle and convex meshes from point and index descriptions into a byte stream, and loads
 * such bytes back into meshes built for the Bullet solver. Cooking checks the input, drops
 * triangles without area or reduces the points to a hull, and then hands the gathered bytes to the
 * stream in one write. Loading does its own checks of counts, points and indices rather than
 * relying on those of the cooking. Height fields have no byte form here and are built straight
 * from samples. The three kinds share one lifetime scheme: they are listed in their physics object
 * under meshLock, and an atomic count takes them off the list and frees them at the last release.
 */
#include "Platform/Physics/PhysicsKitInternal.h"

#include <LinearMath/btConvexHull.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Cooked bytes, little-endian: an 8-byte header (a 4-byte tag, the format
// version, the target platform, a flags byte, a zero byte), then the counts
// and the arrays of the mesh kind (docs/ARCHITECTURE.md).

namespace
{
// The two tags differ in their third byte, so the loader of one mesh kind refuses the bytes of the
// other.
constexpr char kTriangleMeshTag[4] = {'O', 'K', 'T', 'M'};
constexpr char kConvexMeshTag[4] = {'O', 'K', 'C', 'M'};
// The reader accepts this exact value and no other, so a change of layout needs a new number, and
// bytes cooked earlier then have to be cooked again.
constexpr uint8_t kCookedVersion = 1;
// Header flag of a triangle mesh: the remap table follows the triangles.
constexpr uint8_t kCookedHasRemap = 1;
// Four points are the fewest that can enclose a volume. CreateConvexMesh repeats this bound as a
// plain 4.
constexpr uint32_t kMinConvexVertexLimit = 4;
// Bounds both the vertex limit asked for when cooking and the count accepted when loading, so the
// two sides move together.
constexpr uint32_t kMaxConvexVertices = 256;

// Takes the full 32 bits so that a platform is judged before Header narrows it to a byte. The
// platform is recorded in the bytes but changes nothing else in them.
bool IsKnownPlatform(uint32_t platform)
{
    return platform == kPhysicsKitPlatformPC || platform == kPhysicsKitPlatformARM;
}

// ---- Writing ---------------------------------------------------------------

class CookedWriter
{
public:
    // The reference to an array fixes the length at four, so a four-letter string literal, which
    // carries a closing zero, does not compile here.
    void Tag(const char (&tag)[4]) { m_Bytes.insert(m_Bytes.end(), tag, tag + 4); }
    void Byte(uint8_t value) { m_Bytes.push_back(value); }
    void Word(uint32_t value)
    {
        // Lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            m_Bytes.push_back(uint8_t(value >> shift));
    }
    void Float(float value)
    {
        uint32_t bits;
        // The bit pattern is copied, since reading a float through an integer pointer is
        // undefined: 1.0f becomes 0x3F800000.
        std::memcpy(&bits, &value, sizeof(bits));
        Word(bits);
    }
    // CookedReader::Header finds these by position: version at byte 4, platform at 5, flags at 6,
    // zero at 7. A change of order here must be made there too.
    void Header(const char (&tag)[4], uint32_t platform, uint8_t flags)
    {
        Tag(tag);
        Byte(kCookedVersion);
        Byte(uint8_t(platform));
        Byte(flags);
        Byte(0);
    }
    // Twelve bytes for each point, with no padding and no count. The caller writes the count
    // first, and the size checks of the loaders rest on the twelve.
    void Points(const PhysicsKitVector<PhysicsKitVec3>& points)
    {
        for (const PhysicsKitVec3& point : points)
        {
            Float(point.x);
            Float(point.y);
            Float(point.z);
        }
    }
    // A description refused during cooking never gets this far, so it leaves the stream untouched.
    // A short write gives false without a report from here.
    bool WriteTo(PhysicsKitOutputStream& stream) const
    {
        return stream.Write(m_Bytes.data(), uint32_t(m_Bytes.size())) == m_Bytes.size();
    }

private:
    PhysicsKitVector<uint8_t> m_Bytes;
};

// The points of a description, or false (reported) when they are not usable.
bool ReadPoints(const PhysicsKitBoundedData& points, PhysicsKitVector<PhysicsKitVec3>& out)
{
    if (points.count == 0 || points.data == nullptr || points.stride < sizeof(PhysicsKitVec3))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the mesh description has no points");
        return false;
    }
    out.resize(points.count);
    const auto* bytes = static_cast<const uint8_t*>(points.data);
    for (uint32_t i = 0; i < points.count; ++i)
    {
        // The stride may be larger than a point, so points can sit inside wider vertex records,
        // and memcpy copes with addresses that are not aligned for a float.
        std::memcpy(&out[i], bytes + size_t(i) * points.stride, sizeof(PhysicsKitVec3));
        // One bad point refuses the whole description. The output is then partly filled, and both
        // cooking methods discard it.
        if (!IsFinite(out[i]))
        {
            PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the mesh description has a point that is not finite");
            return false;
        }
    }
    return true;
}

// The cross product of two edges is as long as twice the triangle's area. fuzzyZero compares it
// with a fixed tolerance, not one relative to the edges, so a tiny triangle counts as having none.
bool HasArea(const PhysicsKitVec3& a, const PhysicsKitVec3& b, const PhysicsKitVec3& c)
{
    return !(ToSolver(b) - ToSolver(a)).cross(ToSolver(c) - ToSolver(a)).fuzzyZero();
}

// Whether the points hold a tetrahedron of some volume: the hull library
// would make a box of its own around points on a plane or a line.
bool SpansVolume(const PhysicsKitVector<btVector3>& points)
{
    // The list must not be empty. ReadPoints ensures that by refusing a count of zero.
    const btVector3& first = points[0];
    // Each use below adds a dimension: the point farthest from the first point, then from the line
    // through both, then from the plane through all three.
    const auto farthest = [&points](auto&& distance) {
        return *std::max_element(points.begin(), points.end(), [&distance](const btVector3& a, const btVector3& b) {
            return distance(a) < distance(b);
        });
    };
    const btVector3 second = farthest([&](const btVector3& p) { return (p - first).length2(); });
    const btVector3 axis = second - first;
    // This length is the distance from the line times the length of the axis. That factor is the
    // same for each point, so the order is still by distance.
    const btVector3 third = farthest([&](const btVector3& p) { return axis.cross(p - first).length2(); });
    const btVector3 normal = axis.cross(third - first);
    const btVector3 fourth = farthest([&](const btVector3& p) { return std::fabs(normal.dot(p - first)); });
    // The left side below is six times the tetrahedron's volume and grows with the cube of the
    // size, so dividing out the cube judges the shape and not the scale. The corner (0,0,0),
    // (1,0,0), (0,1,0), (0,0,1) gives 1 against 1e-6 and passes; lowered to a height of 1e-7 it
    // fails. Points that all coincide compare 0 with 0 and fail as well.
    const float size = axis.length();
    return std::fabs(normal.dot(fourth - first)) > 1e-6f * size * size * size;
}

// ---- Reading ---------------------------------------------------------------

// Reads cooked bytes, refusing every count the data is too short for.
class CookedReader
{
public:
    explicit CookedReader(PhysicsKitInputData& data) : m_Data(data) {}

    uint64_t Remaining() const
    {
        const uint32_t length = m_Data.GetLength();
        const uint32_t position = m_Data.Tell();
        // The subtraction is unsigned, so a position beyond the end would wrap to a huge remainder
        // without this test.
        return position < length ? length - position : 0;
    }
    // Fewer bytes than asked for count as a failure, and what was read stays consumed, so a caller
    // has to give up rather than try again.
    bool Bytes(void* destination, uint32_t count) { return m_Data.Read(destination, count) == count; }
    bool Word(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!Bytes(bytes, 4))
            return false;
        // The casts come before the shifts because a byte is promoted to a signed int, and 128 or
        // more shifted by 24 does not fit in one.
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        return true;
    }
    bool Header(const char (&tag)[4], uint8_t allowedFlags, uint8_t& flags)
    {
        uint8_t header[8];
        if (!Bytes(header, sizeof(header)))
            return false;
        // Set before the verdict, so the caller sees the raw byte even when the header is refused.
        // With fewer than eight bytes it keeps the value the caller gave it.
        flags = header[6];
        // A flag outside the allowed ones refuses the header: with 1 allowed, flags of 3 leave 2
        // after the mask. A convex mesh allows none, so its byte must be zero.
        return std::memcmp(header, tag, 4) == 0 && header[4] == kCookedVersion && IsKnownPlatform(header[5]) &&
               (flags & ~allowedFlags) == 0 && header[7] == 0;
    }
    bool Points(uint32_t count, PhysicsKitVector<PhysicsKitVec3>& points)
    {
        // Memory for the whole count is taken before a point is read, so the count must already
        // have been compared with Remaining, as both loaders do.
        points.resize(count);
        for (PhysicsKitVec3& point : points)
        {
            uint32_t bits[3];
            if (!Word(bits[0]) || !Word(bits[1]) || !Word(bits[2]))
                return false;
            std::memcpy(&point.x, &bits[0], 4);
            std::memcpy(&point.y, &bits[1], 4);
            std::memcpy(&point.z, &bits[2], 4);
            // Any 32 bits make some float, so a NaN or an infinity can come out of the bytes. The
            // rule is the one ReadPoints applies when cooking.
            if (!IsFinite(point))
                return false;
        }
        return true;
    }
    // The count needs the same check beforehand as in Points. The range of the values is left to
    // the caller.
    bool Words(uint32_t count, PhysicsKitVector<uint32_t>& words)
    {
        words.resize(count);
        for (uint32_t& word : words)
        {
            if (!Word(word))
                return false;
        }
        return true;
    }

private:
    // The stream itself holds the read position, so the calls have to follow the order in which
    // the bytes were written.
    PhysicsKitInputData& m_Data;
};
} // namespace

// ---- Cooking ---------------------------------------------------------------

PhysicsKitCooking* PhysicsKitCreateCooking(uint32_t version, PhysicsKitFoundation&,
                                           const PhysicsKitCookingParams& params)
{
    if (version != kPhysicsKitVersion)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the kit version does not match");
        return nullptr;
    }
    if (!IsKnownPlatform(params.targetPlatform))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the cooking platform is not known");
        return nullptr;
    }
    // The object is built in memory of the kit's allocator, so it must end through Release and not
    // through delete.
    return new (PhysicsKitAllocateRequired(sizeof(PhysicsKitCooking))) PhysicsKitCooking(params);
}

void PhysicsKitCooking::Release()
{
    this->~PhysicsKitCooking();
    PhysicsKitFree(this);
}

// A refused change keeps the earlier parameters whole, so m_Params goes on naming a platform that
// the loaders accept.
void PhysicsKitCooking::SetParams(const PhysicsKitCookingParams& params)
{
    if (!IsKnownPlatform(params.targetPlatform))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the cooking platform is not known");
        return;
    }
    m_Params = params;
}

// A triangle that names no point refuses the whole mesh, while one without an area is just left
// out. Points are all kept, even those no triangle uses, so the indices need no renumbering.
bool PhysicsKitCooking::CookTriangleMesh(const PhysicsKitTriangleMeshDesc& desc, PhysicsKitOutputStream& stream) const
{
    PhysicsKitVector<PhysicsKitVec3> points;
    if (!ReadPoints(desc.points, points))
        return false;
    const bool shortIndices = (desc.flags & kPhysicsKitMesh16BitIndices) != 0;
    const uint32_t indexSize = shortIndices ? 2 : 4;
    const PhysicsKitBoundedData& triangles = desc.triangles;
    // A triangle takes 6 bytes with short indices and 12 with long ones. A wider stride is
    // accepted.
    if (triangles.count == 0 || triangles.data == nullptr || triangles.stride < 3 * indexSize)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the mesh description has no triangles");
        return false;
    }
    PhysicsKitVector<uint32_t> indices;
    PhysicsKitVector<uint32_t> remap;
    const auto* bytes = static_cast<const uint8_t*>(triangles.data);
    for (uint32_t t = 0; t < triangles.count; ++t)
    {
        uint32_t corner[3];
        for (int c = 0; c < 3; ++c)
        {
            // With short indices and a stride of 8, corner 1 of triangle 2 lies at 2 * 8 + 1 * 2 =
            // 18 bytes.
            const uint8_t* index = bytes + size_t(t) * triangles.stride + size_t(c) * indexSize;
            if (shortIndices)
            {
                uint16_t shortIndex;
                std::memcpy(&shortIndex, index, 2);
                corner[c] = shortIndex;
            }
            else
                std::memcpy(&corner[c], index, 4);
            // Has to come before HasArea, which looks the points up by these indices.
            if (corner[c] >= points.size())
            {
                PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a triangle of the mesh description names no point");
                return false;
            }
        }
        // Repeated indices are found without looking at the points; HasArea then catches different
        // indices whose points coincide or lie on a line.
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2] ||
            !HasArea(points[corner[0]], points[corner[1]], points[corner[2]]))
            continue;
        // Swapping two corners reverses the winding, and with it the side the triangle faces: 0 1
        // 2 becomes 0 2 1.
        if (desc.flags & kPhysicsKitMeshFlipNormals)
            std::swap(corner[1], corner[2]);
        indices.insert(indices.end(), corner, corner + 3);
        // Grows by one for each three indices, so entry i is the description's number of cooked
        // triangle i. If triangle 1 of four has no area, the table reads 0, 2, 3.
        remap.push_back(t);
    }
    if (remap.empty())
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the mesh description has no triangle with an area");
        return false;
    }
    // The table is built in either case, since its size is the triangle count; the parameter
    // decides only whether it is written.
    const bool keepRemap = !m_Params.suppressTriangleMeshRemapTable;
    CookedWriter writer;
    writer.Header(kTriangleMeshTag, m_Params.targetPlatform, keepRemap ? kCookedHasRemap : 0);
    writer.Word(uint32_t(points.size()));
    writer.Word(uint32_t(remap.size()));
    writer.Points(points);
    for (uint32_t index : indices)
        writer.Word(index);
    if (keepRemap)
    {
        for (uint32_t original : remap)
            writer.Word(original);
    }
    return writer.WriteTo(stream);
}

bool PhysicsKitCooking::CookConvexMesh(const PhysicsKitConvexMeshDesc& desc, PhysicsKitOutputStream& stream) const
{
    if ((desc.flags & kPhysicsKitConvexComputeConvex) == 0 || desc.vertexLimit < kMinConvexVertexLimit ||
        desc.vertexLimit > kMaxConvexVertices)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter,
                           "convex meshes are cooked from points, with a vertex limit from 4 to 256");
        return false;
    }
    PhysicsKitVector<PhysicsKitVec3> points;
    if (!ReadPoints(desc.points, points))
        return false;
    PhysicsKitVector<btVector3> solverPoints;
    for (const PhysicsKitVec3& point : points)
        solverPoints.push_back(ToSolver(point));
    if (!SpansVolume(solverPoints))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the points of the convex mesh description have no volume");
        return false;
    }
    // The stride is that of btVector3, which carries a fourth, padding float besides the three
    // coordinates.
    HullDesc hullDesc(QF_TRIANGLES, uint32_t(solverPoints.size()), solverPoints.data(), sizeof(btVector3));
    hullDesc.mMaxVertices = desc.vertexLimit;
    HullLibrary library;
    HullResult hull;
    // The library's success is not taken alone: the count must also lie between 4 and the limit
    // asked for.
    const bool made = library.CreateConvexHull(hullDesc, hull) == QE_OK && hull.mNumOutputVertices >= 4 &&
                      hull.mNumOutputVertices <= desc.vertexLimit;
    PhysicsKitVector<PhysicsKitVec3> vertices;
    for (unsigned int i = 0; made && i < hull.mNumOutputVertices; ++i)
        vertices.push_back(FromSolver(hull.m_OutputVertices[int(i)]));
    // Comes after the copy because it empties the hull's arrays and counts. It runs for a failed
    // hull too.
    library.ReleaseResult(hull);
    if (!made)
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the points of the convex mesh description have no volume");
        return false;
    }
    CookedWriter writer;
    writer.Header(kConvexMeshTag, m_Params.targetPlatform, 0);
    writer.Word(uint32_t(vertices.size()));
    // The vertices are the whole body of a convex mesh; the faces of the hull are not written.
    writer.Points(vertices);
    return writer.WriteTo(stream);
}

// ---- Meshes ----------------------------------------------------------------

PhysicsKitTriangleMesh* PhysicsKitPhysics::CreateTriangleMesh(PhysicsKitInputData& data)
{
    // Each step below runs only while valid holds, so nothing is read after the first failure, and
    // one exit frees the solver and reports. The steps follow the byte order of CookTriangleMesh.
    CookedReader reader(data);
    uint8_t flags = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    bool valid = reader.Header(kTriangleMeshTag, kCookedHasRemap, flags) && reader.Word(vertexCount) &&
                 reader.Word(triangleCount) && vertexCount > 0 && triangleCount > 0;
    const uint64_t wordsPerTriangle = (flags & kCookedHasRemap) ? 4 : 3;
    // Twelve bytes for a vertex and four for each word: 4 vertices and 2 triangles with a remap
    // table need 48 + 32 = 80 bytes. The sum is made in 64 bits so that large counts cannot wrap,
    // and it is checked before any array is sized by them. More bytes than needed are accepted and
    // stay unread.
    valid = valid && 12 * uint64_t(vertexCount) + 4 * wordsPerTriangle * triangleCount <= reader.Remaining();
    auto* solver = PhysicsKitNew<PhysicsKitTriangleMesh::Solver>();
    valid = valid && reader.Points(vertexCount, solver->vertices) && reader.Words(3 * triangleCount, solver->triangles);
    // Bullet follows the indices without a check, so one past the vertices would read outside the
    // array.
    valid = valid && std::all_of(solver->triangles.begin(), solver->triangles.end(),
                                 [vertexCount](uint32_t index) { return index < vertexCount; });
    valid = valid && ((flags & kCookedHasRemap) == 0 || reader.Words(triangleCount, solver->remap));
    if (!valid)
    {
        PhysicsKitDelete(solver);
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the bytes are not a cooked triangle mesh");
        return nullptr;
    }
    // Bullet keeps these pointers and does not copy the arrays, so neither vector may be resized
    // for as long as the shape exists.
    btIndexedMesh part;
    part.m_numTriangles = int(triangleCount);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(solver->triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = int(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(solver->vertices.data());
    part.m_vertexStride = sizeof(PhysicsKitVec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    solver->meshInterface.addIndexedMesh(part, PHY_INTEGER);
    // Must follow addIndexedMesh: the last argument has the tree built at once from the triangles,
    // and the one before it has the tree's boxes quantized.
    solver->shape = new btBvhTriangleMeshShape(&solver->meshInterface, true, true);
    solver->physics = this;
    auto* mesh = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitTriangleMesh))) PhysicsKitTriangleMesh();
    mesh->m_Solver = solver;
    // Taken only now, when the mesh is complete, so the lock covers just the list and not the slow
    // building above.
    std::lock_guard<std::mutex> lock(m_Objects->meshLock);
    m_Objects->triangleMeshes.push_back(mesh);
    return mesh;
}

PhysicsKitConvexMesh* PhysicsKitPhysics::CreateConvexMesh(PhysicsKitInputData& data)
{
    CookedReader reader(data);
    uint8_t flags = 0;
    uint32_t vertexCount = 0;
    // No flag is allowed and the count must lie from 4 to 256, so the sizing in Points stays
    // small.
    bool valid = reader.Header(kConvexMeshTag, 0, flags) && reader.Word(vertexCount) && vertexCount >= 4 &&
                 vertexCount <= kMaxConvexVertices && 12 * uint64_t(vertexCount) <= reader.Remaining();
    auto* solver = PhysicsKitNew<PhysicsKitConvexMesh::Solver>();
    valid = valid && reader.Points(vertexCount, solver->vertices);
    if (!valid)
    {
        PhysicsKitDelete(solver);
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "the bytes are not a cooked convex mesh");
        return nullptr;
    }
    // Unlike a triangle mesh, a convex mesh gets no Bullet shape here, just its vertices.
    solver->physics = this;
    auto* mesh = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitConvexMesh))) PhysicsKitConvexMesh();
    mesh->m_Solver = solver;
    std::lock_guard<std::mutex> lock(m_Objects->meshLock);
    m_Objects->convexMeshes.push_back(mesh);
    return mesh;
}

void PhysicsKitInternal::DestroyMesh(PhysicsKitTriangleMesh& mesh)
{
    // Fetched first, because the pointer to the physics object lives in the solver that is deleted
    // below.
    PhysicsKitPhysics::Objects& objects = ObjectsOf(*mesh.m_Solver->physics);
    {
        std::lock_guard<std::mutex> lock(objects.meshLock);
        auto& list = objects.triangleMeshes;
        list.erase(std::remove(list.begin(), list.end(), &mesh), list.end());
    }
    // Goes before the solver, which holds the mesh interface and the arrays the shape refers to.
    delete mesh.m_Solver->shape;
    PhysicsKitDelete(mesh.m_Solver);
    mesh.~PhysicsKitTriangleMesh();
    PhysicsKitFree(&mesh);
}

void PhysicsKitInternal::DestroyMesh(PhysicsKitConvexMesh& mesh)
{
    PhysicsKitPhysics::Objects& objects = ObjectsOf(*mesh.m_Solver->physics);
    {
        std::lock_guard<std::mutex> lock(objects.meshLock);
        auto& list = objects.convexMeshes;
        list.erase(std::remove(list.begin(), list.end(), &mesh), list.end());
    }
    PhysicsKitDelete(mesh.m_Solver);
    mesh.~PhysicsKitConvexMesh();
    PhysicsKitFree(&mesh);
}

// Relaxed order is enough because the caller must already hold a reference, so the count cannot
// reach zero meanwhile. Other geometry types have no count and pass through.
void PhysicsKitInternal::AddMeshReference(const PhysicsKitGeometry& geometry)
{
    if (geometry.type == kPhysicsKitGeometryTriangleMesh)
        geometry.triangleMesh->m_Solver->references.fetch_add(1, std::memory_order_relaxed);
    else if (geometry.type == kPhysicsKitGeometryConvexMesh)
        geometry.convexMesh->m_Solver->references.fetch_add(1, std::memory_order_relaxed);
    else if (geometry.type == kPhysicsKitGeometryHeightField)
        geometry.heightField->m_Solver->references.fetch_add(1, std::memory_order_relaxed);
}

// Answers one AddMeshReference. It may destroy the mesh, so the geometry's pointer must not be
// used afterwards unless another reference is held.
void PhysicsKitInternal::ReleaseMeshReference(const PhysicsKitGeometry& geometry)
{
    if (geometry.type == kPhysicsKitGeometryTriangleMesh)
        geometry.triangleMesh->Release();
    else if (geometry.type == kPhysicsKitGeometryConvexMesh)
        geometry.convexMesh->Release();
    else if (geometry.type == kPhysicsKitGeometryHeightField)
        geometry.heightField->Release();
}

// ---- Height fields ---------------------------------------------------------

PhysicsKitHeightField* PhysicsKitPhysics::CreateHeightField(const PhysicsKitHeightFieldDesc& desc)
{
    // Multiplied in 64 bits: 70000 rows by 70000 columns make 4.9 billion, which 32 bits cannot
    // hold.
    const uint64_t count = uint64_t(desc.nbRows) * desc.nbColumns;
    if (desc.nbRows < 2 || desc.nbColumns < 2 || desc.samples.data == nullptr || desc.samples.count < count ||
        desc.samples.stride < sizeof(PhysicsKitHeightFieldSample))
    {
        PHYSICS_KIT_REPORT(kPhysicsKitInvalidParameter, "a height field needs 2 x 2 samples or more");
        return nullptr;
    }
    auto* solver = PhysicsKitNew<PhysicsKitHeightField::Solver>();
    solver->rows = desc.nbRows;
    solver->columns = desc.nbColumns;
    solver->heights.resize(size_t(count));
    const auto* samples = static_cast<const uint8_t*>(desc.samples.data);
    for (uint32_t row = 0; row < desc.nbRows; ++row)
    {
        for (uint32_t column = 0; column < desc.nbColumns; ++column)
        {
            PhysicsKitHeightFieldSample sample;
            std::memcpy(&sample, samples + (size_t(row) * desc.nbColumns + column) * desc.samples.stride,
                        sizeof(sample));
            // Samples come row by row and are stored column by column. With 2 rows and 3 columns,
            // row 1, column 0 is read from index 3 and stored at index 1. GetHeight uses the same
            // formula.
            solver->heights[size_t(column) * desc.nbRows + row] = sample.height;
        }
    }
    // There are at least four heights by now, so both iterators point at a value.
    const auto [lowest, highest] = std::minmax_element(solver->heights.begin(), solver->heights.end());
    solver->lowest = *lowest;
    solver->highest = *highest;
    solver->physics = this;
    auto* field = new (PhysicsKitAllocateRequired(sizeof(PhysicsKitHeightField))) PhysicsKitHeightField();
    field->m_Solver = solver;
    std::lock_guard<std::mutex> lock(m_Objects->meshLock);
    m_Objects->heightFields.push_back(field);
    return field;
}

void PhysicsKitInternal::DestroyMesh(PhysicsKitHeightField& field)
{
    PhysicsKitPhysics::Objects& objects = ObjectsOf(*field.m_Solver->physics);
    {
        std::lock_guard<std::mutex> lock(objects.meshLock);
        auto& list = objects.heightFields;
        list.erase(std::remove(list.begin(), list.end(), &field), list.end());
    }
    PhysicsKitDelete(field.m_Solver);
    field.~PhysicsKitHeightField();
    PhysicsKitFree(&field);
}

void PhysicsKitHeightField::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire and release order lets the destroying thread see what other threads
    // wrote before their own release.
    if (m_Solver->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        PhysicsKitInternal::DestroyMesh(*this);
}

uint32_t PhysicsKitHeightField::GetNbRows() const
{
    return m_Solver->rows;
}

uint32_t PhysicsKitHeightField::GetNbColumns() const
{
    return m_Solver->columns;
}

// A place outside the grid gives 0, which cannot be told from a real height of zero, so a caller
// who needs the difference compares with the rows and columns first.
int16_t PhysicsKitHeightField::GetHeight(uint32_t row, uint32_t column) const
{
    if (row >= m_Solver->rows || column >= m_Solver->columns)
        return 0;
    return m_Solver->heights[size_t(column) * m_Solver->rows + row];
}

// A momentary value: another thread may change the count before the caller looks at it.
uint32_t PhysicsKitHeightField::GetReferenceCount() const
{
    return m_Solver->references.load(std::memory_order_relaxed);
}

// Keeps a bare pointer and adds no reference, so the field has to outlive the geometry or be
// counted through AddMeshReference.
PhysicsKitGeometry PhysicsKitGeometry::HeightField(PhysicsKitHeightField& field, float heightScale, float rowScale,
                                                   float columnScale)
{
    PhysicsKitGeometry geometry;
    geometry.type = kPhysicsKitGeometryHeightField;
    geometry.heightField = &field;
    geometry.heightScale = heightScale;
    geometry.rowScale = rowScale;
    geometry.columnScale = columnScale;
    return geometry;
}

// ---- Meshes' references ----------------------------------------------------

void PhysicsKitTriangleMesh::Release()
{
    if (m_Solver->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        PhysicsKitInternal::DestroyMesh(*this);
}

uint32_t PhysicsKitTriangleMesh::GetNbVertices() const
{
    return uint32_t(m_Solver->vertices.size());
}

// Points into the mesh's own storage and is valid only while the mesh lives.
const PhysicsKitVec3* PhysicsKitTriangleMesh::GetVertices() const
{
    return m_Solver->vertices.data();
}

uint32_t PhysicsKitTriangleMesh::GetNbTriangles() const
{
    return uint32_t(m_Solver->triangles.size() / 3);
}

const uint32_t* PhysicsKitTriangleMesh::GetTriangles() const
{
    return m_Solver->triangles.data();
}

// Null when the mesh was cooked without the table; otherwise one entry for each triangle.
const uint32_t* PhysicsKitTriangleMesh::GetTrianglesRemap() const
{
    return m_Solver->remap.empty() ? nullptr : m_Solver->remap.data();
}

uint32_t PhysicsKitTriangleMesh::GetReferenceCount() const
{
    return m_Solver->references.load(std::memory_order_relaxed);
}

void PhysicsKitConvexMesh::Release()
{
    if (m_Solver->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        PhysicsKitInternal::DestroyMesh(*this);
}

uint32_t PhysicsKitConvexMesh::GetNbVertices() const
{
    return uint32_t(m_Solver->vertices.size());
}

// These are the vertices of the hull, which can be fewer than the points that were cooked.
const PhysicsKitVec3* PhysicsKitConvexMesh::GetVertices() const
{
    return m_Solver->vertices.data();
}

uint32_t PhysicsKitConvexMesh::GetReferenceCount() const
{
    return m_Solver->references.load(std::memory_order_relaxed);
}

PhysicsKitGeometry PhysicsKitGeometry::ConvexMesh(PhysicsKitConvexMesh& mesh, const PhysicsKitVec3& scale)
{
    PhysicsKitGeometry geometry;
    geometry.type = kPhysicsKitGeometryConvexMesh;
    geometry.convexMesh = &mesh;
    geometry.scale = scale;
    return geometry;
}

// The scale stays beside the mesh and is not baked into it, so one mesh can serve geometries of
// different scales. No reference is added here either.
PhysicsKitGeometry PhysicsKitGeometry::TriangleMesh(PhysicsKitTriangleMesh& mesh, const PhysicsKitVec3& scale)
{
    PhysicsKitGeometry geometry;
    geometry.type = kPhysicsKitGeometryTriangleMesh;
    geometry.triangleMesh = &mesh;
    geometry.scale = scale;
    return geometry;
}
