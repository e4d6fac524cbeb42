#include "Managed/OrvexEngine/AssetBundle.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Core/Scripting/AsyncOperation.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <thread>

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
} // namespace
} // namespace ScriptingTests
