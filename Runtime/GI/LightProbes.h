#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Matrix3x4.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <utility>
#include <vector>

// Stored by name, row by row ("e00", "e01", .. "e23"), which is not the
// memory order: never copied as a block.
template<>
struct SerializeTraits<Matrix3x4f>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix3x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[3][4] = {
            {"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row][column]);
        }
    }
};

// A probe position or hull ray: a Vector3f whose stored node carries the
// vector-value meta flag.
struct ProbeVector3f : Vector3f
{
    constexpr ProbeVector3f() = default;
    constexpr ProbeVector3f(const Vector3f& v) : Vector3f(v) {}
};

template<>
struct SerializeTraits<ProbeVector3f>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(ProbeVector3f& data, TransferFunction& transfer)
    {
        if constexpr (requires { transfer.AddMetaFlags(0u); })
            transfer.AddMetaFlags(kMetaVectorValue);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// One cell of the probes' decomposition of space. An inner tetrahedron has
// four probe corners; an outer cell has a negative indices[3], its first three
// corners naming a hull triangle whose corners slide outwards along their
// hull rays. Neighbour i is the cell across the face opposite corner i; an
// outer cell's neighbour 3 is the inner tetrahedron behind its triangle.
struct Tetrahedron
{
    // indices[3] of an outer cell whose hull parameter solves a cubic; any
    // other negative value solves a quadratic.
    static constexpr int32_t kCubicOuterCell = -1;

    int32_t indices[4] = {};
    int32_t neighbors[4] = {};
    // Inner: maps (position - corner 3) to the weights of corners 0 to 2.
    // Outer: three affine rows giving the hull polynomial's coefficients.
    Matrix3x4f matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;
    // Indexed by probe index; only hull probes are read.
    dynamic_array<ProbeVector3f> m_HullRays;

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// A run of probes that the GI runtime lights in real time.
struct ProbeSetIndex
{
    Hash128 m_Hash;
    // Probe index of the set's first probe, and its probe count.
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);
};

// Pairs in the order they were read; stored as a map.
struct ProbeSetIndexMap
{
    dynamic_array<std::pair<Hash128, int32_t>> entries{kMemGI};
};

template<>
struct SerializeTraits<ProbeSetIndexMap>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(ProbeSetIndexMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    // Probe i sits at entry i.
    dynamic_array<ProbeVector3f> m_Positions{kMemGI};
    // Kept and written back; nothing reads it.
    ProbeSetIndexMap m_NonTetrahedralizedProbeSetIndexMap;

    static const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    int GetProbeCount() const { return int(m_Positions.size()); }

    // Walks from the hint cell towards the position; the hint ends on the
    // cell last examined, the weights and hull parameter are that cell's.
    // False when the walk met a corner or neighbour outside its tables.
    bool FindCell(const Vector3f& position, int& hint, float (&weights)[4], float& hullParameter) const;

private:
    bool HasValidCorners(const Tetrahedron& cell) const;
    void SolveOuterCell(const Tetrahedron& cell, const Vector3f& position, float (&weights)[4],
                        float& hullParameter) const;
};

// The weights of A, B and C for a point in the plane of the triangle.
void BarycentricInTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point,
                           float (&weights)[3]);

// A scene's baked light probes: their positions, the cells that split space
// between them, their baked lighting, and the probe sets that the GI runtime
// lights in real time.
class LightProbes : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(LightProbes)

    explicit LightProbes(MemoryLabel label) : NamedObject(label) {}

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void AwakeAfterLoad(int) override {}

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The probe sets sorted by hash (equal hashes kept), for FindProbeSetOffset
    // and the GI runtime.
    void BuildProbeSetLookup();
    // The first probe of the set with that hash; -1 when absent or before the
    // lookup is built.
    int FindProbeSetOffset(const Hash128& hash) const;
    const std::vector<std::pair<Hash128, ProbeSetIndex>>& GetProbeSetLookup() const { return m_ProbeSetLookup; }

    // The GI runtime's per-probe real-time lighting, owned by the runtime. A
    // buffer of another count than the probes' leaves the attachment as it
    // is; null detaches.
    void SetRealtimeProbeBuffer(const SphericalHarmonicsL1* records, size_t count);

    // The lighting at a position, blended from the probes of its cell, with
    // the real-time part scaled by realtimeScale. The hint is the cell to
    // start from and ends on the cell found (-1 for none).
    void GetInterpolatedLightProbe(const Vector3f& position, int& hint, float (&weights)[4], float& hullParameter,
                                   SphericalHarmonicsL2& result, float realtimeScale) const;
    // One probe's lighting; always true.
    bool GetSingleProbe(int probeIndex, SphericalHarmonicsL2& result, float realtimeScale) const;

    LightProbeData& GetData() { return m_Data; }
    const LightProbeData& GetData() const { return m_Data; }
    dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() { return m_BakedCoefficients; }

private:
    SphericalHarmonicsL2 GetProbeCoefficients(int probeIndex, float realtimeScale) const;
    void InterpolateCell(const Tetrahedron& cell, const float (&weights)[4], SphericalHarmonicsL2& result,
                         float realtimeScale) const;

    LightProbeData m_Data;
    std::vector<std::pair<Hash128, ProbeSetIndex>> m_ProbeSetLookup;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    const SphericalHarmonicsL1* m_RealtimeProbeBuffer = nullptr;
    size_t m_RealtimeProbeCount = 0;
};

// The light probes that the active scene's lightmap settings name, or null.
LightProbes* GetCurrentLightProbes();
