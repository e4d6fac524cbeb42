#pragma once

#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Brings up the engine and builds the message tables once per benchmark
// program, as the player's start-up does before any scene exists.
inline void EnsureSceneClasses()
{
    static const bool initialized = [] {
        StartTestEnvironment({});
        BuildMessageRegistry();
        FinalizeMessageHandlers();
        GameObject::InitializeClass();
        return true;
    }();
    (void)initialized;
}

// The scene the loading benchmarks read: 5,000 game objects with their
// transforms, 50 roots of 99 children each, built at run time, written to the
// path, and the originals destroyed.
constexpr int kGameObjects = 5000;
constexpr int kChildrenPerRoot = 99;

inline void WriteBenchmarkScene(const std::string& path)
{
    SerializedFileWriter writer;
    std::vector<GameObject*> roots;
    std::vector<Object*> objects;
    Transform* root = nullptr;
    for (int i = 0; i < kGameObjects; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(("GameObject" + std::to_string(i)).c_str());
        Transform* transform =
            static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        gameObject->Activate();
        if (i % (kChildrenPerRoot + 1) == 0)
        {
            root = transform;
            roots.push_back(gameObject);
        }
        else
            transform->SetParent(root, 0);
        objects.push_back(gameObject);
        objects.push_back(transform);
    }
    writer.AddObjects(objects);
    writer.WriteToFile(path.c_str());
    for (GameObject* gameObject : roots)
        DestroyGameObjectHierarchy(*gameObject);
}

// A folder under /tmp for the benchmark's files, made on first use and
// removed when the program ends.
inline const std::string& BenchmarkTemporaryFolder()
{
    struct Folder
    {
        std::string path;
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder = [] {
        char pattern[] = "/tmp/orvex-benchmark-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return Folder{pattern};
    }();
    return folder.path;
}
