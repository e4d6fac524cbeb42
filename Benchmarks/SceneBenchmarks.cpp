// Transform hierarchy hot paths. GetWorldMatrixAndType on chains of depth 1,
// 8 and 32, with every cache invalidated and with the cache valid, against the
// plain product of the local matrices from the root down. SendTransformChanged
// from the root of a 10,000-transform tree (one root, 99 children with 100
// children each), without receivers, against a plain walk over the same tree.
#include "Benchmarks/SceneBenchmarkSupport.h"
#include "Runtime/Core/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
Transform& MakeTransform(Transform* father, float seed)
{
    GameObject* gameObject =
        static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Transform* transform =
        static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    gameObject->Activate();
    transform->SetLocalTRS(Vector3f(seed, 1.0f, -seed), EulerToQuaternion(Vector3f(0.1f * seed, 0.2f, 0.0f)),
                           Vector3f(1.0f + 0.01f * seed, 1.0f, 1.0f));
    transform->SetParent(father, 0);
    return *transform;
}

std::vector<Transform*> MakeChain(int depth)
{
    EnsureSceneClasses();
    std::vector<Transform*> chain;
    for (int i = 0; i < depth; ++i)
        chain.push_back(&MakeTransform(chain.empty() ? nullptr : chain.back(), float(i)));
    return chain;
}

void BM_GetWorldMatrixInvalidated(benchmark::State& state)
{
    std::vector<Transform*> chain = MakeChain(int(state.range(0)));
    Matrix4x4f world;
    for (auto _ : state)
    {
        chain.front()->MarkChangedRecursively();
        benchmark::DoNotOptimize(chain.back()->GetWorldMatrixAndType(world));
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_GetWorldMatrixInvalidated)->Arg(1)->Arg(8)->Arg(32);

void BM_GetWorldMatrixCached(benchmark::State& state)
{
    std::vector<Transform*> chain = MakeChain(int(state.range(0)));
    Matrix4x4f world;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(chain.back()->GetWorldMatrixAndType(world));
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_GetWorldMatrixCached)->Arg(1)->Arg(8)->Arg(32);

// Baseline: the product of the local TRS matrices, root first.
void BM_PlainMatrixProduct(benchmark::State& state)
{
    std::vector<Transform*> chain = MakeChain(int(state.range(0)));
    for (auto _ : state)
    {
        Matrix4x4f world;
        world.SetIdentity();
        for (const Transform* transform : chain)
        {
            Matrix4x4f local;
            local.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
            MultiplyMatrices4x4(world, local, world);
        }
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_PlainMatrixProduct)->Arg(1)->Arg(8)->Arg(32);

Transform& MakeTree()
{
    EnsureSceneClasses();
    static Transform* root = nullptr;
    if (root != nullptr)
        return *root;
    root = &MakeTransform(nullptr, 0.0f);
    for (int i = 0; i < 99; ++i)
    {
        Transform& middle = MakeTransform(root, float(i));
        for (int j = 0; j < 100; ++j)
            MakeTransform(&middle, float(j));
    }
    return *root;
}

void BM_SendTransformChanged(benchmark::State& state)
{
    Transform& root = MakeTree();
    for (auto _ : state)
        root.SendTransformChanged(kPositionChanged);
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_SendTransformChanged);

int CountTree(const Transform& transform)
{
    int count = 1;
    for (int i = 0; i < transform.GetChildCount(); ++i)
        count += CountTree(*transform.GetChild(i));
    return count;
}

// Baseline: visiting the same tree without doing anything at each node.
void BM_WalkTree(benchmark::State& state)
{
    Transform& root = MakeTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountTree(root));
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_WalkTree);
} // namespace
