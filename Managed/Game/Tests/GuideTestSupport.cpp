/*
 * Puts the tutorial and the real chat window on top of the hub fixture and reads back what they
 * show as plain strings and ids. SetUp extends the base fixture's objects, so it runs after
 * HubTest's; TearDown records the windows a test opened and must run before it.
 */
#include "Managed/Game/Tests/GuideTestSupport.h"

#include "Managed/Game/Windows/MessageBox.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/OrvexEngine/Animator.h"

namespace GameTests
{
using namespace Game;
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::GridLayoutGroup;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Text;

void GuideTest::SetUp()
{
    HubTest::SetUp();
    Progress()->stage = GameGuideTxt::kIntroduction;
    for (ChatContactDef* contact : *RuntimeData::get_ExtraTables()->contacts)
        AddSprite(std::u16string(contact->avatarPath->View()));
    ListPrefab(GameGuideTxt::kPrefabPath, BuildGuideInterface());
    // The chat window from its prefab, in place of the street tests' bare one.
    AddWindowPrefabs();
    // The bare window goes first and the prefabs are already listed, so GetOrCreate makes a new
    // window from its prefab.
    OrvexEngine::Object::DestroyImmediate(m_Chat->get_gameObject());
    m_Chat = WndChat::GetOrCreate();
    // The window's component and its interface root sit on separate objects, so both are recorded.
    m_Objects.push_back(m_Chat->get_gameObject()->GetInstanceID());
    m_Objects.push_back(m_Chat->get_Root()->GetInstanceID());
    Natives().calls.clear();
    m_Console.Clear();
}

void GuideTest::TearDown()
{
    CollectObjectsOf<TextMessageBox>();
    CollectObjectsOf<TipMessageBox>();
    CollectObjectsOf<MessageBox>();
    if (m_Guide->guideRoot != nullptr)
        m_Objects.push_back(m_Guide->guideRoot->GetInstanceID());
    HubTest::TearDown();
}

std::string GuideTest::CloseBox()
{
    // With no box or several, the result is a count such as "(0 boxes)", so a failed comparison
    // tells how many there were.
    const std::vector<TextMessageBox*> boxes = LiveComponents<TextMessageBox>();
    if (boxes.size() != 1)
        return "(" + std::to_string(boxes.size()) + " boxes)";
    TextMessageBox* box = boxes[0];
    const std::string texts = Moxtar::ToUTF8(box->firstText) + "|" + Moxtar::ToUTF8(box->secondText);
    box->Close();
    // A frame of length 0 follows the close without moving the frame time on.
    FrameOf(0.0f);
    return texts;
}

std::vector<std::string> GuideTest::ShownLines()
{
    std::vector<std::string> lines;
    OrvexEngine::Transform* container = m_Guide->lineContainer->get_transform();
    for (int32_t i = 0; i < container->get_childCount(); ++i)
    {
        GameObject* line = container->GetChild(i)->get_gameObject();
        // Inactive children are left out, so a hidden line never counts as shown.
        if (line->get_activeSelf())
            lines.push_back(Moxtar::ToUTF8(line->GetComponent<Text>()->get_text()));
    }
    return lines;
}

ControlChatContact* GuideTest::Row(int32_t contactId)
{
    for (ControlChatContact* row : *m_Chat->rows)
        if (row->contactId == contactId)
            return row;
    return nullptr;
}

std::vector<int32_t> GuideTest::RowOrder()
{
    std::vector<int32_t> order;
    for (ControlChatContact* row : *m_Chat->rows)
        order.push_back(row->contactId);
    return order;
}

GameObject* GuideTest::BuildGuideInterface()
{
    RectTransform* root = MakeCanvasRoot("Guide");
    RectTransform* container = MakeRect("LineContainer", root);
    Child<Text>(container, GameGuideTxt::kLineTemplateName);
    return root->get_gameObject();
}

} // namespace GameTests
