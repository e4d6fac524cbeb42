#include "Managed/Game/Ads/ADVideoWindow.h"

#include "Managed/Game/Data/GameRecords.h"

namespace Game
{
using OrvexEngine::Object;

ADVideoWindow* ADVideoWindow::get_Instance()
{
    if (Object::op_Equality(s_Instance, nullptr))
        s_Instance =
            Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(kObjectName))->AddComponent<ADVideoWindow>();
    return s_Instance;
}

void ADVideoWindow::Show(int32_t kind, int32_t type)
{
    rewardKind = kind;
    offerType = type;
}

void ADVideoWindow::Close()
{
    Object::Destroy(get_gameObject());
    s_Instance = nullptr;
}

namespace
{
const auto s_ADVideoWindow = Moxtar::ClassBuilder<ADVideoWindow>(kGameAssemblyName, "", "ADVideoWindow")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Field("rewardKind", &ADVideoWindow::rewardKind, Moxtar::kFieldPrivate)
                                 .Field("offerType", &ADVideoWindow::offerType, Moxtar::kFieldPrivate)
                                 .Method<&ADVideoWindow::Show>("Show")
                                 .Method<&ADVideoWindow::Close>("Close");
} // namespace
} // namespace Game
