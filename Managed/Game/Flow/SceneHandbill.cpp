/*
 * Sets whether the chat notice shows, by whether the messenger has new content.
 */
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Flow/SceneMain.h"

namespace Game
{
void SceneHandbill::UpdateChatBadge()
{
    Moxtar::NotNull(chatNotice)->SetActive(Moxtar::NotNull(RuntimeData::get_MessengerState())->HasNewContent());
}
} // namespace Game
