/*
 * Supplies billboard assets for the tests: an object holding the data in vectors, and a reader
 * that exposes it as BillboardData. Read copies the size but lends pointers into the vectors, so
 * its result holds only while the asset lives and its vectors are not resized.
 */
#pragma once

#include "Runtime/Camera/Terrain/TreeBillboards.h"
#include "Runtime/Core/Objects/Object.h"

#include <algorithm>
#include <vector>

// A billboard asset, which the engine has no class for: its data in plain
// arrays, read by the reader below once that is installed.
class TestBillboardAsset : public Object
{
public:
    static constexpr int kClassID = kBillboardAssetClassID;
    static constexpr int kBaseClassID = Object::kClassID;
    static constexpr const char* kClassName = "TestBillboardAsset";
    static constexpr bool kIsAbstract = false;

    explicit TestBillboardAsset(MemoryLabel label) : Object(label) {}
    int GetClassID() const override { return kClassID; }

    float size[3] = {1.0f, 2.0f, 3.0f};
    std::vector<Vector4f> imageTexCoords;
    std::vector<uint8_t> imageFlags;
    std::vector<float> vertices = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    PPtr<Material> material;
};

class TestBillboardAssetReader final : public BillboardAssetReader
{
public:
    bool Read(Object& object, BillboardData& data) override
    {
        // The cast is unchecked: the object passed in must be a TestBillboardAsset.
        auto& asset = static_cast<TestBillboardAsset&>(object);
        std::copy_n(asset.size, 3, data.size);
        data.imageTexCoords = asset.imageTexCoords.data();
        data.imageFlags = asset.imageFlags.data();
        // The count comes from the rectangles alone, so imageFlags must be kept at the same
        // length.
        data.imageCount = uint32_t(asset.imageTexCoords.size());
        data.vertices = asset.vertices.data();
        // Vertices are x, y pairs: the default 8 floats make 4 corners.
        data.vertexCount = uint32_t(asset.vertices.size() / 2);
        data.indices = asset.indices.data();
        data.indexCount = uint32_t(asset.indices.size());
        data.material = asset.material;
        return true;
    }
};
