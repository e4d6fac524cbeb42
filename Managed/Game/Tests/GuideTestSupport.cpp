#include "Managed/Game/Tests/GuideTestSupport.h"

#include "Managed/Game/Guide/GameGuide.h"
#include "Managed/Game/Windows/MessageBox.h"
#include "Managed/Game/Windows/TextMessageBox.h"
#include "Managed/Game/Windows/WndChat.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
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

namespace
{
RectTransform* RectOf(OrvexEngine::Component* component)
{
    return component->get_gameObject()->GetComponent<RectTransform>();
}
} // namespace

void GuideTest::SetUp()
{
    HubTest::SetUp();
    Progress()->stage = GameGuideTxt::kIntroduction;
    for (ChatContactDef* contact : *RuntimeData::get_ExtraTables()->contacts)
        AddSprite(std::u16string(contact->avatarPath->View()));
    ListPrefab(GameGuideTxt::kPrefabPath, BuildGuideInterface());
    m_Chat->set_Root(BuildChatInterface());
    m_Chat->OnEnter();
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
    const std::vector<TextMessageBox*> boxes = LiveComponents<TextMessageBox>();
    if (boxes.size() != 1)
        return "(" + std::to_string(boxes.size()) + " boxes)";
    TextMessageBox* box = boxes[0];
    const std::string texts = Moxtar::ToUTF8(box->firstText) + "|" + Moxtar::ToUTF8(box->secondText);
    box->Close();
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

GridLayoutGroup* GuideTest::MakeGrid(RectTransform* parent, const char16_t* name)
{
    auto* grid = Child<GridLayoutGroup>(parent, name);
    grid->set_cellSize(Vector2{400.0f, 90.0f});
    grid->set_spacing(Vector2{0.0f, 10.0f});
    return grid;
}

void GuideTest::MakeContactRow(RectTransform* grid)
{
    RectTransform* row = RectOf(Child<Button>(grid, WndChat::kContactTemplateName));
    Child<Image>(row, ControlChatContact::kAvatarImage);
    for (const char16_t* name :
         {ControlChatContact::kNameText, ControlChatContact::kPreviewText, ControlChatContact::kLogText})
        Child<Text>(row, name);
    auto* badge = Child<GameObject>(row, ControlChatContact::kBadge)->GetComponent<RectTransform>();
    Child<Text>(badge, ControlChatContact::kBadgeCountText);
}

void GuideTest::MakeConversation(RectTransform* view)
{
    Child<GameObject>(view, ControlChatView::kViewport);
    GridLayoutGroup* content = MakeGrid(view, ControlChatView::kContent);
    for (const char16_t* name : {ControlChatView::kContactBubble, ControlChatView::kPlayerBubble})
    {
        RectTransform* bubble = RectOf(Child<Button>(content->get_rectTransform(), name));
        Child<Text>(bubble, ControlChatView::kBubbleTextPrefix);
        Child<Image>(bubble, ControlChatView::kBubbleAvatar);
        Child<Image>(bubble, ControlChatView::kBubbleImages[0]);
    }
    Child<Button>(view, ControlChatView::kNextButton);
}

GameObject* GuideTest::BuildChatInterface()
{
    RectTransform* root = MakeCanvasRoot("WndChat");
    auto* panel = RectOf(Child<OrvexEngine::Animator>(root, WndChat::kPanelName));
    Child<Button>(panel, WndChat::kCloseButtonName);
    RectTransform* list = RectOf(Child<OrvexEngine::UI::ScrollRect>(panel, WndChat::kListViewName));
    list->set_sizeDelta(Vector2{400.0f, 300.0f});
    MakeContactRow(MakeGrid(list, WndChat::kContactGridName)->get_rectTransform());
    RectTransform* history = MakeRect(Moxtar::ToUTF8(Moxtar::NewString(WndChat::kHistoryViewName)).c_str(), panel);
    history->set_sizeDelta(Vector2{400.0f, 300.0f});
    RectTransform* line = MakeRect(Moxtar::ToUTF8(Moxtar::NewString(WndChat::kLineTemplateName)).c_str(),
                                   MakeGrid(history, WndChat::kHistoryGridName)->get_rectTransform());
    Child<Text>(line, GameGuide::kNameLabelName);
    Child<Text>(line, GameGuide::kTextLabelName);
    Child<Image>(line, GameGuide::kAvatarName);
    MakeConversation(MakeRect(Moxtar::ToUTF8(Moxtar::NewString(WndChat::kConversationViewName)).c_str(), panel));
    for (const char16_t* name : {WndChat::kGuidePointerName, WndChat::kGuideHintName, WndChat::kGuideCoverName})
        Child<GameObject>(panel, name)->SetActive(false);
    return root->get_gameObject();
}
} // namespace GameTests
