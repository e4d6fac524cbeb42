#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/Game/Windows/WndShare.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::Object;

WndShare* WndShare::GetOrCreate()
{
    if (Object::op_Equality(s_Instance, nullptr))
        s_Instance = Moxtar::New<GameObject>(Moxtar::NewString(kObjectName))->AddComponent<WndShare>();
    return s_Instance;
}

namespace
{
const auto s_WndChat = Moxtar::ClassBuilder<WndChat>(kGameAssemblyName, "", "WndChat")
                           .Parent<SceneState>()
                           .Field("opened", &WndChat::opened, Moxtar::kFieldPrivate)
                           .Method<&WndChat::Awake>("Awake")
                           .Method<&WndChat::Open>("Open");
const auto s_WndShare = Moxtar::ClassBuilder<WndShare>(kGameAssemblyName, "", "WndShare")
                            .Parent<SceneState>()
                            .Field("opened", &WndShare::opened, Moxtar::kFieldPrivate)
                            .Method<&WndShare::Open>("Open");
} // namespace
} // namespace Game
