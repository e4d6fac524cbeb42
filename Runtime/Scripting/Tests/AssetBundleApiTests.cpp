#include "Managed/OrvexEngine/AssetBundle.h"
#include "Runtime/Player/AsyncOperation.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
// Half done; kept alive for the process, since a wrapper's finalizer may
// release it again at any later drain.
class HalfDoneOperation : public ::AsyncOperation
{
public:
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.5f; }
};

HalfDoneOperation& KeptOperation()
{
    static HalfDoneOperation* operation = [] {
        auto* created = new HalfDoneOperation();
        for (int i = 0; i < 100; ++i)
            created->Retain();
        return created;
    }();
    return *operation;
}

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
    HalfDoneOperation& operation = KeptOperation();
    wrapper->m_Ptr = &operation;
    EXPECT_FALSE(wrapper->get_isDone());
    EXPECT_EQ(wrapper->get_progress(), 0.5f);
    const int references = operation.GetRefCount();
    wrapper->InternalDestroy();
    EXPECT_EQ(operation.GetRefCount(), references - 1);
    EXPECT_EQ(wrapper->m_Ptr, &operation);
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
