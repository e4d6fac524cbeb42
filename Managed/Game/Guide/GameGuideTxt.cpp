#include "Managed/Game/Guide/GameGuideTxt.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
namespace
{
const auto s_GameGuideTxt = Moxtar::ClassBuilder<GameGuideTxt>(kGameAssemblyName, "", "GameGuideTxt")
                                .Parent<OrvexEngine::MoxtarBehaviour>()
                                .Field("tipActive", &GameGuideTxt::tipActive)
                                .Field("tip1Pending", &GameGuideTxt::tip1Pending)
                                .Field("tip2Pending", &GameGuideTxt::tip2Pending)
                                .Field("tip3Pending", &GameGuideTxt::tip3Pending)
                                .Field("tip4Pending", &GameGuideTxt::tip4Pending)
                                .Field("tip5Pending", &GameGuideTxt::tip5Pending)
                                .Method<&GameGuideTxt::Awake>("Awake");
} // namespace
} // namespace Game
