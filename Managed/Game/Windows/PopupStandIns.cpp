/*
 * Registers WndChat with the runtime as a child class of SceneState, with its opened field and its
 * Awake and Open methods by name.
 */
#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Windows/WndChat.h"

namespace Game
{
namespace
{
const auto s_WndChat = Moxtar::ClassBuilder<WndChat>(kGameAssemblyName, "", "WndChat")
                           .Parent<SceneState>()
                           .Field("opened", &WndChat::opened, Moxtar::kFieldPrivate)
                           .Method<&WndChat::Awake>("Awake")
                           .Method<&WndChat::Open>("Open");
} // namespace
} // namespace Game
