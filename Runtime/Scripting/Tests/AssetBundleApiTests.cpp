#include "Managed/OrvexEngine/AssetBundle.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Scripting/AsyncOperation.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleLoadOperations.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <thread>
#include <vector>

namespace ScriptingTests
{
namespace
{
// Half done; each test keeps one for the process, since a wrapper's
// finalizer gives its reference back at whichever later drain finds it.
class HalfDoneOperation : public ::AsyncOperation
{
public:
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.5f; }
};

template<int Test>
HalfDoneOperation& KeptOperation()
{
    static HalfDoneOperation* operation = new HalfDoneOperation();
    return *operation;
}

template<class T>
concept ReleasableByScriptCode = requires(T* wrapper)
{
    wrapper->InternalDestroy();
};

std::string MessageOf(const Moxtar::ManagedException& e)
{
    return Moxtar::ToUTF8(e.Get()->get_Message());
}

using AssetBundleApi = ScriptingTest;

TEST_F(AssetBundleApi, OperationsAnswerThroughTheirWrapperOrRaiseGetRef)
{
    auto* wrapper = Moxtar::New<OrvexEngine::AsyncOperation>();
    try
    {
        wrapper->get_isDone();
        FAIL() << "no exception";
    }
    catch (const Moxtar::ManagedException& e)
    {
        EXPECT_EQ(MessageOf(e), "GetRef");
    }
    HalfDoneOperation& operation = KeptOperation<0>();
    operation.Retain();
    wrapper->m_Ptr = &operation;
    EXPECT_FALSE(wrapper->get_isDone());
    EXPECT_EQ(wrapper->get_progress(), 0.5f);
}

// Only the finalizer gives the wrapper's reference back: script code cannot
// call the release, so no later finalization gives it back a second time.
TEST_F(AssetBundleApi, EachCollectedWrapperGivesItsOperationBackOnce)
{
    static_assert(!ReleasableByScriptCode<OrvexEngine::AsyncOperation>);
    HalfDoneOperation& operation = KeptOperation<1>();
    const int references = operation.GetRefCount();
    // Made on a thread that then detaches: no stack refers to them any more.
    constexpr int kWrappers = 20;
    std::thread([&operation] {
        Moxtar::RuntimeThread* thread = Moxtar::AttachCurrentThread();
        for (int i = 0; i < kWrappers; ++i)
        {
            operation.Retain();
            Moxtar::New<OrvexEngine::AsyncOperation>()->m_Ptr = &operation;
        }
        Moxtar::DetachThread(thread);
    }).join();
    EXPECT_EQ(operation.GetRefCount(), references + kWrappers);
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    EXPECT_EQ(operation.GetRefCount(), references);
}

TEST_F(AssetBundleApi, LoadAssetChecksItsArgumentsBeforeTheNative)
{
    auto* unbound = Moxtar::New<OrvexEngine::AssetBundle>();
    const struct
    {
        System::String* name;
        System::Type* type;
        const char* message;
    } cases[] = {
        {nullptr, OrvexEngine::TypeOf<OrvexEngine::GameObject>(), "name"},
        {u""_s, OrvexEngine::TypeOf<OrvexEngine::GameObject>(), "The Input asset name cannot be empty."},
        {u"hero"_s, nullptr, "type"},
        {u"hero"_s, OrvexEngine::TypeOf<OrvexEngine::GameObject>(), ""},
    };
    for (const auto& c : cases)
    {
        try
        {
            unbound->LoadAsset(c.name, c.type);
            ADD_FAILURE() << c.message;
        }
        catch (const Moxtar::ManagedException& e)
        {
            EXPECT_NE(MessageOf(e).find(c.message), std::string::npos) << MessageOf(e);
        }
    }
    auto* request = Moxtar::New<OrvexEngine::AssetBundleCreateRequest>();
    EXPECT_EQ(request->get_assetBundle(), nullptr);
}
// A creation request reaches the bundle load behind it: it switches off the
// load's compatibility checks and answers the bundle the load produced.
TEST_F(AssetBundleApi, ACreateRequestSwitchesOffTheChecksOfItsOperation)
{
    // Never run, so it produced no bundle; kept for the process, as above,
    // one for each run of the test, since the request switches its checks off.
    static auto* kept = new std::vector<AssetBundleLoadFromFileOperation*>();
    auto* load = kept->emplace_back(new AssetBundleLoadFromFileOperation("no such bundle"));
    load->Retain();
    auto* request = Moxtar::New<OrvexEngine::AssetBundleCreateRequest>();
    request->m_Ptr = static_cast<::AsyncOperation*>(load);
    EXPECT_TRUE(load->GetCompatibilityChecksEnabled());
    request->DisableCompatibilityChecks();
    EXPECT_FALSE(load->GetCompatibilityChecksEnabled());
    EXPECT_EQ(request->get_assetBundle(), nullptr);
}

// The natives of wrappers that may have lost their native record: those that
// answer nothing without it never raise, not even for a missing wrapper; the
// operation's release raises.
TEST_F(AssetBundleApi, WrappersWithoutTheirRecordAnswerNothingOrRaiseGetRef)
{
    auto* empty = Moxtar::New<OrvexEngine::AssetBundleCreateRequest>();
    empty->DisableCompatibilityChecks();
    EXPECT_EQ(empty->get_assetBundle(), nullptr);

    using Call = void (*)(ScriptObject*);
    for (const char* name : {"OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                             "OrvexEngine.Coroutine::ReleaseCoroutine"})
        reinterpret_cast<Call>(ResolveInternalCall(name))(nullptr);
    using Query = ScriptObject* (*)(ScriptObject*);
    EXPECT_EQ(
        reinterpret_cast<Query>(ResolveInternalCall("OrvexEngine.AssetBundleCreateRequest::get_assetBundle"))(nullptr),
        nullptr);

    const auto destroy = reinterpret_cast<Call>(ResolveInternalCall("OrvexEngine.AsyncOperation::InternalDestroy"));
    for (ScriptObject* wrapper : {static_cast<ScriptObject*>(nullptr),
                                  reinterpret_cast<ScriptObject*>(Moxtar::New<OrvexEngine::AsyncOperation>())})
    {
        try
        {
            destroy(wrapper);
            ADD_FAILURE() << "no exception";
        }
        catch (const Moxtar::ManagedException& e)
        {
            EXPECT_EQ(MessageOf(e), "GetRef");
        }
    }
}

// Script code reaches a bundle's assets through its natives: an empty name
// selects every asset of the type, in the bundle's order, as engine objects.
TEST_F(AssetBundleApi, AnEmptyNameLoadsEveryAssetOfTheTypeAndANameItsFirst)
{
    ASSERT_NE(GetAssetBundleManagerIfCreated(), nullptr);
    auto* first = Track(Moxtar::New<OrvexEngine::Texture2D>(4, 4));
    auto* second = Track(Moxtar::New<OrvexEngine::Texture2D>(4, 4));
    auto* mesh = Track(Moxtar::New<OrvexEngine::Mesh>());
    auto* native = static_cast<::AssetBundle*>(
        CreateObjectOfClass(::AssetBundle::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(native->GetInstanceID());
    native->AddAsset("icons/a.png", {0, 0, PPtr<::Object>(first->GetInstanceID())});
    native->AddAsset("icons/b.png", {0, 0, PPtr<::Object>(second->GetInstanceID())});
    native->AddAsset("shapes/c.asset", {0, 0, PPtr<::Object>(mesh->GetInstanceID())});
    auto* bundle = static_cast<OrvexEngine::AssetBundle*>(GetOrCreateScriptObject(native));
    System::Type* textureType = OrvexEngine::TypeOf<OrvexEngine::Texture2D>();

    Moxtar::Array<OrvexEngine::Object*>* textures = bundle->LoadAssetWithSubAssets_Internal(u""_s, textureType);
    ASSERT_EQ(textures->get_Length(), 2);
    EXPECT_EQ((*textures)[0], first);
    EXPECT_EQ((*textures)[1], second);
    EXPECT_EQ(textures->GetClass()->GetElementClass(), Moxtar::TypeOf<OrvexEngine::Object>());
    EXPECT_EQ(bundle->LoadAssetWithSubAssets_Internal(u""_s, OrvexEngine::TypeOf<OrvexEngine::Object>())->get_Length(),
              3);
    EXPECT_EQ(bundle->LoadAsset(u"b"_s, textureType), second);
    EXPECT_EQ(bundle->LoadAsset(u"c"_s, textureType), nullptr);
}
} // namespace
} // namespace ScriptingTests
