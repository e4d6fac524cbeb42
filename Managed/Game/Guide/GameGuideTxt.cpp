#include "Managed/Game/Guide/GameGuideTxt.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
namespace
{
const auto s_GameGuideTxt = Moxtar::ClassBuilder<GameGuideTxt>(kGameAssemblyName, "", "GameGuideTxt")
                                .Parent<OrvexEngine::MoxtarBehaviour>()
                                .Method<&GameGuideTxt::Awake>("Awake");
} // namespace
} // namespace Game
