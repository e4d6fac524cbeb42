/*
 * Checks events and delegates as scripts use them: adding, firing and removing handlers, calling
 * them asynchronously, finding their methods by name and binding them to native functions. The
 * event handlers are lambdas without captures that append to one global string, so a single
 * comparison shows which ran and in what order. The advertisement events are static, and the
 * fixture empties them before and after each test. Asynchronous calls note what the worker thread
 * received and read it back only after EndInvoke. The last test covers the initial text edit state
 * and the object stack.
 */
#include "Managed/OrvexEngine/AdBanner.h"
#include "Managed/OrvexEngine/Advertisements.h"
#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CullingGroup.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUIState.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <string>
#include <thread>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Advertisements::AdsCallback;
using OrvexEngine::Advertisements::OrvexAdsInternal;

// Global because the handlers capture nothing and have nowhere else to write.
std::string gAdsCalls;

// The separator after each call keeps repeated and neighbouring calls distinguishable.
void Record(const char* call)
{
    gAdsCalls += call;
    gAdsCalls += ';';
}

class ScriptEventApi : public ScriptingTest
{
protected:
    // Handlers are removed here as well as in TearDown, so a test starts with empty events
    // whatever ran before it.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        gAdsCalls.clear();
        OrvexAdsInternal::RemoveAllEventHandlers();
    }
    void TearDown() override
    {
        OrvexAdsInternal::RemoveAllEventHandlers();
        ScriptingTest::TearDown();
    }
};

TEST_F(ScriptEventApi, TheAdsEventsFireTheirHandlersInOrderAndRemoveAllEmptiesThem)
{
    using Callback = OrvexAdsInternal::Callback;
    Callback* ready = Callback::New(nullptr, [](System::Object*) { Record("ready"); });
    Callback* again = Callback::New(nullptr, [](System::Object*) { Record("again"); });
    OrvexAdsInternal::add_onAdsReady(ready);
    // Combined behind the first handler, so it runs second.
    OrvexAdsInternal::add_onAdsReady(again);
    OrvexAdsInternal::add_onAdHidden(Callback::New(nullptr, [](System::Object*) { Record("hidden"); }));
    OrvexAdsInternal::add_onAdFinished(
        OrvexAdsInternal::FinishedCallback::New(nullptr, [](System::Object*, System::String* key, bool skipped) {
            Record((Moxtar::ToUTF8(key) + (skipped ? " skipped" : " watched")).c_str());
        }));
    OrvexAdsInternal::CallOnAdsReady();
    // Nothing was added to this event, and firing it must leave no trace in the log.
    OrvexAdsInternal::CallOnAdsFailed();
    OrvexAdsInternal::CallOnAdHidden();
    OrvexAdsInternal::CallOnAdFinished(u"coins"_s, false);
    EXPECT_EQ(gAdsCalls, "ready;again;hidden;coins watched;");

    // Removing a handler never added changes nothing; removing the last empties the event.
    OrvexAdsInternal::remove_onAdsReady(Callback::New(nullptr, [](System::Object*) {}));
    OrvexAdsInternal::remove_onAdsReady(ready);
    OrvexAdsInternal::remove_onAdsReady(again);
    // An event whose last handler is removed is null again, not an empty delegate.
    EXPECT_EQ(OrvexAdsInternal::onAdsReady, nullptr);

    OrvexAdsInternal::RemoveAllEventHandlers();
    gAdsCalls.clear();
    OrvexAdsInternal::CallOnAdHidden();
    // Both events had handlers earlier in this test, so an empty log shows that they were really
    // dropped.
    OrvexAdsInternal::CallOnAdFinished(u"coins"_s, true);
    EXPECT_EQ(gAdsCalls, "");
    EXPECT_EQ(OrvexAdsInternal::onAdFinished, nullptr);
}

TEST_F(ScriptEventApi, TheAdsServiceShowsNothingAndAnEventOfTheWrongKindRaisesInvalidCast)
{
    OrvexAdsInternal::RegisterNative();
    OrvexAdsInternal::Init(u"game"_s, true, false, u"Ads"_s);
    OrvexAdsInternal::SetLogLevel(3);
    OrvexAdsInternal::SetCampaignDataURL(u"https://ads.invalid"_s);
    EXPECT_FALSE(OrvexAdsInternal::Show(u"zone"_s, u"coins"_s, nullptr));
    EXPECT_FALSE(OrvexAdsInternal::CanShowAds(nullptr));

    // A delegate of another class in an empty event: the combination is that
    // delegate itself, which the event's type refuses.
    auto* other = System::Action<>::New(nullptr, [](System::Object*) {});
    // The cast gets the wrong delegate past the C++ type check, leaving the refusal to the event's
    // own check at run time.
    EXPECT_EQ(RaisedMessage([&] {
                  OrvexAdsInternal::add_onAdShown(reinterpret_cast<OrvexAdsInternal::Callback*>(other));
              }).rfind("InvalidCastException", 0),
              0u);
    // The exception comes before the event is stored, so the field stays null.
    EXPECT_EQ(OrvexAdsInternal::onAdShown, nullptr);
}

TEST_F(ScriptEventApi, TheBannerAndInterstitialEventsFireWhenSet)
{
    using OrvexEngine::iOS::ADBannerView;
    using OrvexEngine::iOS::AdEventCallback;
    using OrvexEngine::iOS::ADInterstitialAd;
    // Fires with no handler set, which must do nothing.
    OrvexEngine::iOS::ADBannerView::FireBannerWasLoaded();
    AdEventCallback* loaded = AdEventCallback::New(nullptr, [](System::Object*) { Record("loaded"); });
    AdEventCallback* interstitial = AdEventCallback::New(nullptr, [](System::Object*) { Record("interstitial"); });
    ADBannerView::add_onBannerWasLoaded(loaded);
    ADInterstitialAd::add_onInterstitialWasLoaded(interstitial);
    ADBannerView::FireBannerWasLoaded();
    // The click event has no handler, so a load handler that ran here would show up as a second
    // "loaded".
    ADBannerView::FireBannerWasClicked();
    ADInterstitialAd::FireInterstitialWasLoaded();
    ADBannerView::remove_onBannerWasLoaded(loaded);
    ADInterstitialAd::remove_onInterstitialWasLoaded(interstitial);
    // Fires once more after the removal; the log still holds "loaded" only once.
    ADBannerView::FireBannerWasLoaded();
    EXPECT_EQ(gAdsCalls, "loaded;interstitial;");
}

// What a delegate's handler received on the worker, for each argument shape.
template<class T>
std::string Describe(T value)
{
    // The order of the branches matters: bool is an arithmetic type too and would print as 1 or 0
    // if it were tested later. Pointers are told apart only as null or not, and a type that fits
    // no branch is taken for a colour and shown by its green value.
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr ? "null" : "object";
    else if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<T>)
        return std::to_string(value);
    else if constexpr (std::is_same_v<T, OrvexEngine::CullingGroupEvent>)
        return "event " + std::to_string(value.m_Index) + " " + std::to_string(value.m_ThisState);
    else
        return "colour " + std::to_string(value.g);
}

// Calls a delegate of type D asynchronously and returns the arguments its handler saw, each
// followed by a semicolon. Should the handler run on the calling thread, a fixed text is returned
// instead, which makes the comparison fail with a readable reason.
template<class D, class... A>
std::string CallAsync(A... arguments)
{
    // Static because the handler captures nothing. Each combination of template arguments has its
    // own pair, and the text is cleared since a type may be used repeatedly.
    static std::string received;
    static std::thread::id worker;
    received.clear();
    D* delegate = D::New(nullptr, [](System::Object*, A... values) {
        worker = std::this_thread::get_id();
        ((received += Describe(values) + ";"), ...);
    });
    // The two trailing nulls are the completion callback and its state. EndInvoke waits for the
    // worker, so the text is complete when it is read below.
    delegate->EndInvoke(delegate->BeginInvoke(arguments..., nullptr, nullptr));
    return worker != std::this_thread::get_id() ? received : "on the caller's thread";
}

TEST_F(ScriptEventApi, EveryDelegateShapeOfTheAPIRunsAsynchronouslyWithItsArgumentsPacked)
{
    using namespace OrvexEngine;
    using Events::ListenerAction;
    // A delegate without arguments has nothing to describe, hence the empty text.
    EXPECT_EQ(CallAsync<ListenerAction<>>(), "");
    // std::to_string writes six decimals, so 2.5 becomes 2.500000.
    EXPECT_EQ(CallAsync<ListenerAction<float>>(2.5f), "2.500000;");
    EXPECT_EQ(CallAsync<ListenerAction<int32_t>>(7), "7;");
    EXPECT_EQ(CallAsync<ListenerAction<bool>>(true), "true;");
    EXPECT_EQ(CallAsync<ListenerAction<Color>>(Color{0.0f, 0.5f, 0.0f, 1.0f}), "colour 0.500000;");
    // The cast fixes the deduced argument type to System::String*, which the handler's parameter
    // list is built from.
    EXPECT_EQ(CallAsync<ListenerAction<System::String*>>(static_cast<System::String*>(u"text"_s)), "object;");
    // The extra parentheses stop the macro from splitting at the commas between template
    // arguments. Null and non-null alternate, so swapped neighbours would be noticed.
    EXPECT_EQ((CallAsync<ListenerAction<System::Object*, System::Object*, System::Object*, System::Object*>>(
                  static_cast<System::Object*>(nullptr), static_cast<System::Object*>(u"b"_s),
                  static_cast<System::Object*>(nullptr), static_cast<System::Object*>(u"d"_s))),
              "null;object;null;object;");
    EXPECT_EQ(CallAsync<OrvexEngine::RectTransform::DrivenPropertiesHandler>(
                  static_cast<OrvexEngine::RectTransform*>(nullptr)),
              "null;");
    // The description takes the first and last numbers of the event, its index and its new state.
    EXPECT_EQ(CallAsync<CullingGroup::StateChanged>(CullingGroupEvent{3, 0, 1}), "event 3 1;");
    EXPECT_EQ(CallAsync<AudioClip::PCMReadCallback>(Moxtar::Array<float>::New(4)), "object;");
    EXPECT_EQ(CallAsync<AudioClip::PCMSetPositionCallback>(int32_t(480)), "480;");
    EXPECT_EQ(CallAsync<AudioSettings::ConfigurationChangedHandler>(false), "false;");
    EXPECT_EQ(CallAsync<Canvas::WillRenderCanvasesHandler>(), "");
    EXPECT_EQ(CallAsync<AdsCallback<>>(), "");
    EXPECT_EQ((CallAsync<AdsCallback<System::String*, bool>>(u"coins"_s, true)), "object;true;");
    EXPECT_EQ(CallAsync<iOS::AdEventCallback>(), "");
}

// Code that names the members finds the asynchronous pair in the metadata of
// every callback type, with the parameter of the type argument in front.
TEST_F(ScriptEventApi, ACallbackTypesAsynchronousPairIsFoundByNameAndRunsThroughItsInvoker)
{
    using OrvexEngine::Events::ListenerAction;
    // Static so that the handler can write it without a capture; it is reset because a static
    // outlives a single run of the test.
    static int32_t received;
    received = 0;
    auto* action = ListenerAction<int32_t>::New(nullptr, [](System::Object*, int32_t value) { received = value; });
    Moxtar::Class* klass = Moxtar::TypeOf<ListenerAction<int32_t>>();
    // Looked up by name and parameter count: the one argument of the type plus the callback and
    // the state make three.
    const Moxtar::Method* begin = klass->FindOwnMethod("BeginInvoke", 3);
    const Moxtar::Method* end = klass->FindOwnMethod("EndInvoke", 1);
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(begin->GetParameterType(0), Moxtar::TypeOf<int32_t>());
    EXPECT_EQ(begin->GetParameterType(1), Moxtar::TypeOf<System::AsyncCallback>());
    EXPECT_EQ(begin->GetReturnType(), Moxtar::TypeOf<System::IAsyncResult>());
    EXPECT_EQ(end->GetParameterType(0), Moxtar::TypeOf<System::IAsyncResult>());

    int32_t value = 9;
    // A value argument is passed as the address of its storage, a reference argument as the
    // pointer itself, so the int goes in as &value and the call object below goes in directly.
    void* beginArguments[] = {&value, nullptr, nullptr};
    System::Object* call = Moxtar::InvokeMethodRethrowing(begin, action, beginArguments);
    ASSERT_NE(call, nullptr);
    void* endArguments[] = {call};
    // Ending the call waits for the handler, so the received value can be compared afterwards.
    Moxtar::InvokeMethodRethrowing(end, action, endArguments);
    EXPECT_EQ(received, 9);

    // The class of a reference type that data names declares that type first.
    Moxtar::Class* ofCameras = Moxtar::InstantiateDelegateClass(Moxtar::TypeOf<ListenerAction<System::Object*>>(),
                                                                Moxtar::TypeOf<OrvexEngine::Camera>());
    ASSERT_NE(ofCameras, nullptr);
    // The class was made from the one for plain objects, yet its methods declare Camera, the type
    // asked for.
    EXPECT_EQ(ofCameras->FindOwnMethod("BeginInvoke", 3)->GetParameterType(0), Moxtar::TypeOf<OrvexEngine::Camera>());
    EXPECT_EQ(ofCameras->FindOwnMethod("Invoke", 1)->GetParameterType(0), Moxtar::TypeOf<OrvexEngine::Camera>());
}

TEST_F(ScriptEventApi, TheNoArgumentCallbacksCallANativeFunctionAndACameraCallbackCannot)
{
    // Static because the lambda has to convert to a plain function pointer, which rules out
    // captures.
    static int calls;
    calls = 0;
    void (*native)() = [] { ++calls; };
    OrvexEngine::Events::ListenerAction<>::FromFunctionPointer(reinterpret_cast<void*>(native))->Invoke();
    OrvexEngine::iOS::AdEventCallback::FromFunctionPointer(reinterpret_cast<void*>(native))->Invoke();
    EXPECT_EQ(calls, 2);
    // Binding the pointer succeeds even for this signature; the refusal comes only when the
    // delegate is invoked.
    auto* camera = Camera::CameraCallback::FromFunctionPointer(reinterpret_cast<void*>(native));
    EXPECT_EQ(RaisedMessage([&] { camera->Invoke(nullptr); }),
              "MarshalDirectiveException: Cannot marshal type 'OrvexEngine.Camera'.");
    // The exception is raised before the native function is reached, so the count has not moved.
    EXPECT_EQ(calls, 2);
}

TEST_F(ScriptEventApi, TheTextEditStateStartsEmptyAndTheObjectStackIsLastInFirstOut)
{
    auto* state = Moxtar::New<OrvexEngine::GUITextEditState>();
    ASSERT_NE(state->content, nullptr);
    // Empty texts, not null ones.
    ASSERT_NE(state->content->m_Text, nullptr);
    ASSERT_NE(state->content->m_Tooltip, nullptr);
    EXPECT_EQ(state->content->m_Text->get_Length(), 0);
    EXPECT_EQ(state->content->m_Tooltip->get_Length(), 0);
    // Compared by address: the state refers to the shared empty style, not to one of its own.
    EXPECT_EQ(state->style, OrvexEngine::GUIStyle::GetEmptyStyle());
    EXPECT_EQ(state->scrollOffset.x, 0.0f);
    EXPECT_EQ(state->scrollOffset.y, 0.0f);
    EXPECT_EQ(state->rememberedCursorIndex, -1);
    EXPECT_EQ(state->cursorIndex, 0);
    EXPECT_EQ(state->selectIndex, 0);
    EXPECT_FALSE(state->multiline);

    auto* stack = Moxtar::New<OrvexEngine::ObjectStack>();
    EXPECT_EQ(stack->get_Count(), 0);
    // Popping an empty stack raises an exception instead of returning null.
    EXPECT_EQ(RaisedMessage([&] { stack->Pop(); }), "InvalidOperationException: Stack empty.");
    stack->Push(u"first"_s);
    stack->Push(u"second"_s);
    // Pop takes "second" off the stack, while Peek below only looks at "first", which is why one
    // entry is left.
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<System::String*>(stack->Pop())), "second");
    EXPECT_EQ(Moxtar::ToUTF8(static_cast<System::String*>(stack->Peek())), "first");
    EXPECT_EQ(stack->get_Count(), 1);
}
} // namespace
} // namespace ScriptingTests
