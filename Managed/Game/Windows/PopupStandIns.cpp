#include "Managed/Game/Data/GameRecords.h"
#include "Managed/Game/Windows/WndChat.h"

namespace Game
{
namespace
{
const auto s_WndChat = Moxtar::ClassBuilder<WndChat>(kGameAssemblyName, "", "WndChat")
                           .Parent<SceneState>()
                           .Method<&WndChat::Awake>("Awake");
} // namespace
} // namespace Game
