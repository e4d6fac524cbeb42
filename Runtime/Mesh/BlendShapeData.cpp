/*
 * Serializes blend shapes as flat arrays that refer to each other by index. A channel names a run
 * of shapes, and a shape names a run of vertices, so the arrays must be changed and cleared
 * together.
 */
#include "Runtime/Mesh/BlendShapeData.h"

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

void BlendShapeData::Clear()
{
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
}

template<class TransferFunction>
void BlendShapeVertex::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void MeshBlendShape::Serialize(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    // The two flags end the record off a four-byte boundary, so padding follows before the next
    // shape.
    transfer.Align();
}

template<class TransferFunction>
void MeshBlendShapeChannel::Serialize(TransferFunction& transfer)
{
    // The name goes through a temporary string, and is assigned back only when reading has changed
    // it. The hash is transferred as stored and not computed from the name.
    EngineString text = name.c_str();
    transfer.Transfer(text, "name");
    if (TransferFunction::IsReading() && text != name.c_str())
        name.Assign(text.c_str(), kMemString);
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template<class TransferFunction>
void BlendShapeData::Serialize(TransferFunction& transfer)
{
    // A channel with frameIndex 2 and frameCount 3 uses entries 2, 3 and 4 of both shapes and
    // fullWeights.
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

// The templates are defined in this source file, so code that sees just the header needs these
// instantiations to link.
INSTANTIATE_OBJECT_SERIALIZE(BlendShapeVertex)
INSTANTIATE_OBJECT_SERIALIZE(MeshBlendShape)
INSTANTIATE_OBJECT_SERIALIZE(MeshBlendShapeChannel)
INSTANTIATE_OBJECT_SERIALIZE(BlendShapeData)
