// What an input field shows: the label it hands to its text component (the
// composition at the caret, masking, and the window of a text longer than
// the field), the caret object beside the text, the caret's blink, and the
// mesh of the caret or of the selection highlight.
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine.UI/Utility/VertexHelper.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Managed/OrvexEngine/Values/Mathf.h"
#include "Managed/OrvexEngine/Values/Plane.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"
#include "Managed/OrvexEngine/Values/Screen.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace OrvexEngine::UI
{
namespace
{
using LineRecords = System::Collections::Generic::List<UILineInfo>;
using CharacterRecords = System::Collections::Generic::List<UICharInfo>;

// The caret object is made with these hide flags, and named after the field.
constexpr int32_t kCaretHideFlags = 52;
constexpr char16_t kCaretNameSuffix[] = u" Caret";
// In the text's local units, not generator pixels: GenerateCaret adds it to an x already divided
// by the pixels per unit.
constexpr float kCaretWidth = 1.0f;
constexpr int32_t kScreenSpaceOverlay = 0;

// The height of the lines above `line`, in generator pixels.
float HeightAbove(TextGenerator* generator, int32_t line)
{
    // A line index past the last sums the whole list, so a caller may pass one line too many.
    // Callers divide the result by the pixels per unit.
    LineRecords* lines = generator->get_lines();
    float height = 0.0f;
    for (int32_t i = 0; i < std::min(line, lines->get_Count()); ++i)
        height += float((*lines)[i].height);
    return height;
}

UIVertex VertexOfColor(Color color)
{
    // Starting from the default vertex fills the remaining fields; the position is left for the
    // caller to set.
    UIVertex vertex = UIVertex::defaultVertex;
    vertex.color = Color32::op_Implicit(color);
    vertex.uv0 = Vector2::get_zero();
    return vertex;
}

Vector3 Offset(Vector2 point, Vector2 offset)
{
    return Vector3{point.x + offset.x, point.y + offset.y, 0.0f};
}
} // namespace

// Lays out the whole label in m_InputTextGenerator, lets SetDrawRange pick the part that fits, and
// hands only that part to the text component. The two generators therefore count differently:
// m_InputTextGenerator indexes the full label, the component's cached one starts at m_DrawStart.
void InputField::RefreshLabel()
{
    if (OrvexEngine::Object::op_Equality(m_TextComponent, nullptr) ||
        OrvexEngine::Object::op_Equality(m_TextComponent->get_font(), nullptr) || m_PreventFontCallback)
        return;
    // Setting the component's text can call back into this method, and the flag makes that inner
    // call return at once. A return added between here and the reset at the end would block every
    // later refresh.
    m_PreventFontCallback = true;
    System::String* text = get_text();
    System::String* composition = Input::get_compositionString();
    std::u16string full(text->View());
    // The anchor is clamped because it may lie past the end of a text that has become shorter.
    // With "abcd", anchor 2 and composition "xy" the label is "abxycd".
    if (composition != nullptr && composition->get_Length() > 0)
        full.insert(size_t(std::clamp(m_CaretAnchor, 0, int32_t(full.size()))), composition->View());
    // One mask character stands for each character, the composition's included, so caret and
    // window positions hold for the masked label too.
    std::u16string shown = m_InputType == InputType::Masked ? std::u16string(full.size(), m_MaskCharacter) : full;

    // Judged with the composition included, so the placeholder goes as soon as composing starts,
    // while the value itself is still empty.
    if (OrvexEngine::Object::op_Inequality(m_Placeholder, nullptr))
        m_Placeholder->set_enabled(full.empty());
    // Without focus the window goes back to the start of the text; SetDrawRange then cuts its end
    // to what fits.
    if (!m_AllowInput)
    {
        m_DrawStart = 0;
        m_DrawEnd = m_Text->get_Length();
    }
    if (!full.empty())
    {
        const Vector2 extents = m_TextComponent->Graphic::get_rectTransform()->get_rect().get_size();
        TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(extents);
        // SetDrawRange measures characters and lines outside the rect as well, so the layout must
        // not stop at its edge.
        settings.generateOutOfBounds = true;
        if (m_InputTextGenerator == nullptr)
            m_InputTextGenerator = Moxtar::New<TextGenerator>();
        m_InputTextGenerator->Populate(Moxtar::NewString(shown), settings);
        SetDrawRange(get_caretFocusPositionInternal());
        // substr throws when its start is past the end, and the window may have been set for a
        // longer label. Clamping the end against the start keeps the length from going negative.
        const int32_t start = std::clamp(m_DrawStart, 0, int32_t(shown.size()));
        const int32_t end = std::clamp(m_DrawEnd, start, int32_t(shown.size()));
        shown = shown.substr(size_t(start), size_t(end - start));
        // Restarts the blink, so the caret stays in view right after an edit or move.
        SetCaretVisible();
    }
    m_TextComponent->set_text(Moxtar::NewString(shown));
    MarkCaretDirty();
    m_PreventFontCallback = false;
}

// Needs m_InputTextGenerator already populated with the full label. It begins from the previous
// window and moves it only as far as the caret requires, so the text doesn't jump while the caret
// moves inside it.
void InputField::SetDrawRange(int32_t caretPosition)
{
    TextGenerator* generator = m_InputTextGenerator;
    CharacterRecords* characters = generator->get_characters();
    // The smaller of the two counts keeps each index below it inside the character list.
    const int32_t visible = std::min(generator->get_characterCountVisible(), characters->get_Count());
    const Rect extents = generator->get_rectExtents();
    if (!get_multiLine())
    {
        const float width = extents.width;
        if (m_DrawEnd > visible)
            m_DrawEnd = visible;
        float widthSum = 0.0f;
        // With characters 10 wide, a width of 50, 8 visible characters and window 0 to 5, a caret
        // at 6 sets the end to 6 and walks left over characters 5 to 1. The window becomes 1 to 6.
        if (caretPosition > m_DrawEnd || (caretPosition == m_DrawEnd && m_DrawStart > 0))
        {
            // The window ends at the caret and takes in what fits to its left.
            m_DrawEnd = caretPosition;
            m_DrawStart = caretPosition;
            for (int32_t i = std::min(caretPosition, characters->get_Count()) - 1; i >= 0; --i)
            {
                if (widthSum + (*characters)[i].charWidth > width)
                    break;
                widthSum += (*characters)[i].charWidth;
                m_DrawStart = i;
            }
        }
        else
        {
            // A caret left of the window becomes its new start; otherwise the start stays. The end
            // is collapsed onto the start so that the loop below measures the window afresh.
            if (caretPosition < m_DrawStart)
                m_DrawStart = caretPosition;
            m_DrawEnd = m_DrawStart;
        }
        // widthSum carries over what the leftward walk used, so only leftover width is filled.
        // m_DrawEnd stops on the first character that doesn't fit and is thus exclusive.
        for (; m_DrawEnd < visible; ++m_DrawEnd)
        {
            widthSum += (*characters)[m_DrawEnd].charWidth;
            if (widthSum > width)
                break;
        }
        return;
    }

    LineRecords* lines = generator->get_lines();
    const int32_t lineCount = lines->get_Count();
    if (lineCount == 0)
        return;
    // Line heights are whole numbers, so the fraction of the rect's height is dropped before they
    // are subtracted.
    const int32_t maxHeight = int32_t(extents.height);
    if (caretPosition >= m_DrawEnd)
    {
        // The window ends with the caret's line and reaches up as far as fits.
        const int32_t caretLine = LineOf(generator, caretPosition);
        m_DrawEnd = LineEndPosition(generator, caretLine);
        int32_t remaining = maxHeight;
        for (int32_t line = caretLine; line >= 0; --line)
        {
            remaining -= (*lines)[line].height;
            if (remaining < 0)
                break;
            m_DrawStart = LineStartPosition(generator, line);
        }
        return;
    }
    // The caret is above the window, so its line becomes the first one shown.
    if (caretPosition < m_DrawStart)
        m_DrawStart = LineStartPosition(generator, LineOf(generator, caretPosition));
    int32_t startLine = LineOf(generator, m_DrawStart);
    int32_t endLine = startLine;
    m_DrawEnd = LineEndPosition(generator, endLine);
    int32_t remaining = maxHeight - (*lines)[startLine].height;
    // Lines below the window first, then above it, while they fit.
    for (;;)
    {
        if (endLine + 1 < lineCount)
        {
            ++endLine;
            if ((*lines)[endLine].height > remaining)
                break;
            m_DrawEnd = LineEndPosition(generator, endLine);
            remaining -= (*lines)[endLine].height;
        }
        else if (startLine > 0)
        {
            --startLine;
            if ((*lines)[startLine].height > remaining)
                break;
            m_DrawStart = LineStartPosition(generator, startLine);
            remaining -= (*lines)[startLine].height;
        }
        else
            break;
    }
}

void InputField::MarkCaretDirty()
{
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}

void InputField::UpdateGeometry()
{
    // The keyboard's own text box shows the text in place of the field.
    if (!get_shouldHideMobileInput())
        return;
    // Without a text component no caret is made, and a later call tries again.
    if (OrvexEngine::Object::op_Equality(m_CaretRenderer, nullptr) &&
        OrvexEngine::Object::op_Inequality(m_TextComponent, nullptr))
    {
        auto* caret = Moxtar::New<GameObject>(
            System::String::Concat(get_gameObject()->get_name(), Moxtar::NewString(kCaretNameSuffix)));
        caret->set_hideFlags(kCaretHideFlags);
        Transform* parent = m_TextComponent->get_transform()->get_parent();
        // Sharing the text's parent lets AssignCaretPositioning copy local values unchanged. The
        // parent must be set before the sibling order, which counts within it; as first sibling
        // the highlight is drawn beneath the letters.
        caret->get_transform()->SetParent(parent);
        caret->get_transform()->SetAsFirstSibling();
        caret->set_layer(get_gameObject()->get_layer());
        m_CaretRectTransform = caret->AddComponent<RectTransform>();
        m_CaretRenderer = caret->AddComponent<CanvasRenderer>();
        // A plain white texture leaves the colour to the vertices, which carry the text colour or
        // the selection colour.
        m_CaretRenderer->SetMaterial(m_TextComponent->Graphic::get_defaultMaterial(), Texture2D::get_whiteTexture());
        // Keeps a layout group on the shared parent from arranging the caret as one more child,
        // which would pull it off the text.
        caret->AddComponent<LayoutElement>()->set_ignoreLayout(true);
        AssignCaretPositioning();
    }
    if (OrvexEngine::Object::op_Equality(m_CaretRenderer, nullptr))
        return;
    if (m_Mesh == nullptr)
        m_Mesh = Moxtar::New<Mesh>();
    // Runs also when there is nothing to draw: the empty result is what takes a hidden caret or an
    // old highlight off the screen.
    FillCaretMesh(m_Mesh);
    m_CaretRenderer->SetMesh(m_Mesh);
}

void InputField::AssignCaretPositioning()
{
    if (OrvexEngine::Object::op_Equality(m_TextComponent, nullptr) ||
        OrvexEngine::Object::op_Equality(m_CaretRectTransform, nullptr))
        return;
    RectTransform* text = m_TextComponent->Graphic::get_rectTransform();
    RectTransform* caret = m_CaretRectTransform;
    // Compared first, so that a caret already in place has none of its transform values written
    // again.
    if (Vector3::op_Equality(caret->get_localPosition(), text->get_localPosition()) &&
        !Quaternion::op_Inequality(caret->get_localRotation(), text->get_localRotation()) &&
        Vector3::op_Equality(caret->get_localScale(), text->get_localScale()) &&
        Vector2::op_Equality(caret->get_anchorMin(), text->get_anchorMin()) &&
        Vector2::op_Equality(caret->get_anchorMax(), text->get_anchorMax()) &&
        Vector2::op_Equality(caret->get_anchoredPosition(), text->get_anchoredPosition()) &&
        Vector2::op_Equality(caret->get_sizeDelta(), text->get_sizeDelta()) &&
        Vector2::op_Equality(caret->get_pivot(), text->get_pivot()))
        return;
    caret->set_localPosition(text->get_localPosition());
    caret->set_localRotation(text->get_localRotation());
    caret->set_localScale(text->get_localScale());
    caret->set_anchorMin(text->get_anchorMin());
    caret->set_anchorMax(text->get_anchorMax());
    caret->set_anchoredPosition(text->get_anchoredPosition());
    caret->set_sizeDelta(text->get_sizeDelta());
    caret->set_pivot(text->get_pivot());
}

void InputField::FillCaretMesh(Mesh* mesh)
{
    auto* helper = Moxtar::New<VertexHelper>();
    if (m_AllowInput && OrvexEngine::Object::op_Inequality(m_TextComponent, nullptr))
    {
        // The caret and highlight follow the text's snapping to whole pixels.
        const Rect rect = m_TextComponent->Graphic::get_rectTransform()->get_rect();
        const Vector2 size = rect.get_size();
        const Vector2 pivot = Text::GetTextAnchorPivot(m_TextComponent->get_alignment());
        // The point of the rect that the text is aligned to, such as its centre for centred text.
        const Vector2 reference{Mathf::Lerp(rect.get_xMin(), rect.get_xMax(), pivot.x),
                                Mathf::Lerp(rect.get_yMin(), rect.get_yMax(), pivot.y)};
        Vector2 offset = m_TextComponent->PixelAdjustPoint(reference) - reference + Vector2::Scale(size, pivot);
        // Leaves the signed distance to the nearest whole number, from -0.5 up to but not
        // including 0.5: 10.75 gives -0.25 and 10.25 gives 0.25.
        offset.x = offset.x - std::floor(0.5f + offset.x);
        offset.y = offset.y - std::floor(0.5f + offset.y);
        if (HasSelection())
            GenerateHighlight(helper, offset);
        else
            GenerateCaret(helper, offset);
    }
    helper->FillMesh(mesh);
    helper->Dispose();
}

// Best fit reports its size in generator pixels, so it is divided down to local units: 28 at 2
// pixels per unit is 14. The set font size is used as it is.
float InputField::CaretHeight(TextGenerator* generator)
{
    if (m_TextComponent->get_resizeTextForBestFit())
        return float(generator->get_fontSizeUsedForBestFit()) / m_TextComponent->get_pixelsPerUnit();
    return float(m_TextComponent->get_fontSize());
}

void InputField::GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset)
{
    if (!m_CaretVisible)
        return;
    // The array is kept between calls; afterwards only the positions change.
    if (m_CursorVerts == nullptr)
    {
        m_CursorVerts = Moxtar::Array<UIVertex>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            (*m_CursorVerts)[i] = VertexOfColor(m_TextComponent->get_color());
    }
    TextGenerator* generator = m_TextComponent->get_cachedTextGenerator();
    const float height = CaretHeight(generator);
    const float pixelsPerUnit = m_TextComponent->get_pixelsPerUnit();
    // The component's generator knows only the shown part, so the position is made relative to it:
    // caret 7 with the window starting at 3 is index 4.
    const int32_t index = std::max(0, get_caretPositionInternal() - m_DrawStart);
    const Rect rect = m_TextComponent->Graphic::get_rectTransform()->get_rect();
    CharacterRecords* characters = generator->get_characters();
    float x = 0.0f;
    // An index equal to the visible count is the caret after the last character, and is read if
    // the list has a record for it. Without a record x stays 0.
    if ((index == 0 || index <= generator->get_characterCountVisible()) && index < characters->get_Count())
        x = (*characters)[index].cursorPos.x;
    x = std::min(x / pixelsPerUnit, rect.get_xMax());
    // Local y grows upward, so lines are counted down from the rect's top: with a top of 50 and 20
    // pixels of lines above at 2 pixels per unit, the caret's top is 40.
    const float top = rect.get_yMax() - HeightAbove(generator, LineOf(generator, index)) / pixelsPerUnit;
    const Vector2 corners[4] = {{x, top - height}, {x + kCaretWidth, top - height}, {x + kCaretWidth, top}, {x, top}};
    for (int32_t i = 0; i < 4; ++i)
        (*m_CursorVerts)[i].position = Offset(corners[i], roundingOffset);
    vbo->AddUIVertexQuad(m_CursorVerts);
    Input::set_compositionCursorPos(Vector2{x, float(Screen::get_height()) - top});
}

void InputField::GenerateHighlight(VertexHelper* vbo, Vector2 roundingOffset)
{
    const int32_t anchor = std::max(0, get_caretPositionInternal() - m_DrawStart);
    const int32_t focus = std::max(0, get_caretFocusPositionInternal() - m_DrawStart);
    int32_t startChar = std::min(anchor, focus);
    // The last selected character, inclusive: anchor 2 and focus 5 cover characters 2 to 4. A
    // selection wholly left of the window clamps to 0 and 0, giving -1, and the loop draws
    // nothing.
    const int32_t endChar = std::max(anchor, focus) - 1;

    TextGenerator* generator = m_TextComponent->get_cachedTextGenerator();
    const float pixelsPerUnit = m_TextComponent->get_pixelsPerUnit();
    int32_t currentLine = LineOf(generator, startChar);
    float height = CaretHeight(generator);
    if (m_InputTextGenerator != nullptr && m_InputTextGenerator->get_lineCount() > 0)
        height = float((*m_InputTextGenerator->get_lines())[0].height);
    if (m_TextComponent->get_resizeTextForBestFit() && m_InputTextGenerator != nullptr)
        height = float(m_InputTextGenerator->get_fontSizeUsedForBestFit());

    const Rect rect = m_TextComponent->Graphic::get_rectTransform()->get_rect();
    const UIVertex vertex = VertexOfColor(m_SelectionColor);
    CharacterRecords* characters = generator->get_characters();
    const int32_t visible = std::min(generator->get_characterCountVisible(), characters->get_Count());
    int32_t nextLineStart = LineEndPosition(generator, currentLine);
    // One quad per line the selection covers.
    for (int32_t current = startChar; current <= endChar && current < visible; ++current)
    {
        // A quad is closed at the end of a line or of the selection. If the next line starts at 6,
        // a selection of characters 4 to 8 gives one quad for 4 and 5 and another for 6 to 8.
        // After the last line nextLineStart is the visible count, so a selection running past the
        // window is closed as well.
        if (current + 1 != nextLineStart && current != endChar)
            continue;
        const UICharInfo& first = (*characters)[startChar];
        const UICharInfo& last = (*characters)[current];
        const float top = rect.get_yMax() - HeightAbove(generator, currentLine) / pixelsPerUnit;
        const float left = first.cursorPos.x / pixelsPerUnit;
        float right = (last.cursorPos.x + last.charWidth) / pixelsPerUnit;
        const float bottom = top - height / pixelsPerUnit;
        // A right edge outside the rect, on either side, is moved to the right border, so the line
        // is highlighted up to there.
        if (right > rect.get_xMax() || right < rect.get_xMin())
            right = rect.get_xMax();
        // Read before the vertices are added, since the triangles index from it: the second line's
        // quad has n = 4 and uses 4, 5, 6 and 6, 7, 4.
        const int32_t n = vbo->get_currentVertCount();
        const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (const Vector2& corner : corners)
        {
            UIVertex v = vertex;
            v.position = Offset(corner, roundingOffset);
            vbo->AddVert(v);
        }
        vbo->AddTriangle(n, n + 1, n + 2);
        vbo->AddTriangle(n + 2, n + 3, n);
        startChar = current + 1;
        ++currentLine;
        nextLineStart = LineEndPosition(generator, currentLine);
    }
}

void InputField::SetCaretVisible()
{
    if (!m_AllowInput)
        return;
    m_CaretVisible = true;
    // The blink phase counts from this moment, and its first half shows the caret. Unscaled time
    // keeps it blinking when the game's time is slowed or paused.
    m_BlinkStartTime = Time::get_unscaledTime();
    SetCaretActive();
}

void InputField::SetCaretActive()
{
    if (!m_AllowInput)
        return;
    if (m_CaretBlinkRate > 0.0f)
    {
        // A stored coroutine means one is running, so repeated calls don't start a second.
        // CaretBlink clears the field when it ends; code that stops it early must clear it too.
        if (m_BlinkCoroutine == nullptr)
            m_BlinkCoroutine = StartCoroutine(CaretBlink());
    }
    else
        m_CaretVisible = true;
}

System::Collections::IEnumerator* InputField::CaretBlink()
{
    m_CaretVisible = true;
    // Yielding before the loop means the field can't be cleared below before SetCaretActive has
    // stored the coroutine in it.
    co_yield nullptr;
    while (m_AllowInput && m_CaretBlinkRate > 0.0f)
    {
        const float period = 1.0f / m_CaretBlinkRate;
        // A rate of 2 gives a period of 0.5 seconds: 0.3 seconds after the restart the caret is
        // hidden, at 0.6 it shows again.
        const bool visible = Mathf::Repeat(Time::get_unscaledTime() - m_BlinkStartTime, period) < period / 2.0f;
        if (m_CaretVisible != visible)
        {
            m_CaretVisible = visible;
            // The mesh is rebuilt only when the state flips, not every frame.
            UpdateGeometry();
        }
        co_yield nullptr;
    }
    m_BlinkCoroutine = nullptr;
}

// Needs a text component. Without a canvas the screen point comes back unchanged, and outside
// overlay mode a canvas with no camera gives zero.
Vector2 InputField::ScreenToLocal(Vector2 screen)
{
    Canvas* canvas = m_TextComponent->get_canvas();
    if (OrvexEngine::Object::op_Equality(canvas, nullptr))
        return screen;
    Transform* text = m_TextComponent->get_transform();
    Vector3 position = Vector3::get_zero();
    // On an overlay canvas screen points serve as world points, so the text's inverse transform is
    // enough.
    if (canvas->get_renderMode() == kScreenSpaceOverlay)
        position = text->InverseTransformPoint(Vector2::op_Implicit(screen));
    else if (Camera* camera = canvas->get_worldCamera(); OrvexEngine::Object::op_Inequality(camera, nullptr))
    {
        const Ray ray = camera->ScreenPointToRay(Vector2::op_Implicit(screen));
        // The point under the pointer is where the camera's ray meets the plane the text lies in,
        // which also holds for a tilted text.
        const Plane plane = Plane::New(text->get_forward(), text->get_position());
        float distance = 0.0f;
        plane.Raycast(ray, distance);
        position = text->InverseTransformPoint(ray.GetPoint(distance));
    }
    return Vector2{position.x, position.y};
}

bool InputField::IsSelectionVisible()
{
    const int32_t anchor = get_caretPositionInternal();
    const int32_t focus = get_caretFocusPositionInternal();
    // Both bounds are inclusive, since a caret may stand right after the last shown character:
    // with a window of 3 to 8, position 8 is visible and 9 is not.
    return m_DrawStart <= anchor && anchor <= m_DrawEnd && m_DrawStart <= focus && focus <= m_DrawEnd;
}
} // namespace OrvexEngine::UI
