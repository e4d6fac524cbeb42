/*
 * Defines how light probe data is transferred, one template per type, each passing its fields by
 * name to the transfer object. LightProbes::Serialize starts the chain, which goes down through
 * the probe data to the single cells and probe sets. The bodies live in this source file, so other
 * source files cannot instantiate them implicitly.
 */
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/SphericalHarmonicsSerialize.h"
#include "Runtime/Serialize/TransferFunctions.h"

template<class TransferFunction>
void Tetrahedron::Serialize(TransferFunction& transfer)
{
    // Each element is transferred as a field with its own name, not as an array.
    static const char* const kIndexNames[] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template<class TransferFunction>
void ProbeSetTetrahedralization::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template<class TransferFunction>
void ProbeSetIndex::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void LightProbeData::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
}

template<class TransferFunction>
void LightProbes::Serialize(TransferFunction& transfer)
{
    // The base class fields go first. The hash lookup and the real-time buffer are not
    // transferred, so BuildProbeSetLookup must run after loading.
    NamedObject::Serialize(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbes)
