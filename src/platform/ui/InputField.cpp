/*
 * Holds the text of a single-line entry and mirrors it into a label and a placeholder. Typing,
 * Backspace and SetText all end in Set, which limits the text, ignores what changes nothing,
 * updates the label and then raises the event. Reflect writes the fields directly, and OnEnable
 * applies limit and label afterwards. Focus is recorded both in focused_ and in the EventSystem,
 * and activating and deactivating keep the two in step.
 */
#include "platform/ui/InputField.h"

#include "platform/core/Loop.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"

namespace qg {
namespace {

// In UTF-8 the bytes after a character's first one have the form 10xxxxxx, so the top two bits
// tell them apart.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length in bytes of the first `characters` UTF-8 characters of `text`.
std::size_t PrefixBytes(std::string_view text, std::size_t characters) {
    std::size_t i = 0, count = 0;
    while (i < text.size()) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            // Stops at the first byte of the character after the wanted ones, so none is split:
            // for the bytes 61 C3 A9 62 and 2 characters the result is 3.
            if (count == characters) return i;
            ++count;
        }
        ++i;
    }
    return text.size();
}

// Keeps only what a single-line field takes: no control characters (line breaks, tabs...).
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes of multi-byte characters are 0x80 or higher and pass through unchanged.
        if (c < 0x20 || c == 0x7F) continue;
        out.push_back(ch);
    }
    return out;
}

} // namespace

std::string InputField::Limit(std::string_view text) const {
    if (characterLimit_ <= 0) return std::string(text);
    return std::string(text.substr(0, PrefixBytes(text, static_cast<std::size_t>(characterLimit_))));
}

void InputField::Set(std::string_view text, bool sendCallback) {
    std::string next = Limit(text);
    // Compared after limiting, so typing into a full field raises no event.
    if (next == text_) return;
    text_ = std::move(next);
    UpdateLabel();
    if (sendCallback) onValueChanged.Invoke(text_);
}

void InputField::SetCharacterLimit(int limit) {
    characterLimit_ = limit < 0 ? 0 : limit;
    // Applies the new limit to the present text; onValueChanged is raised if that shortens it.
    SetText(text_);
}

Text* InputField::textComponent() const { return textComponent_.Get(); }

void InputField::SetTextComponent(Text* text) {
    textComponent_.Reset(text);
    UpdateLabel();
}

Graphic* InputField::placeholder() const { return placeholder_.Get(); }

void InputField::SetPlaceholder(Graphic* placeholder) {
    placeholder_.Reset(placeholder);
    UpdateLabel();
}

void InputField::UpdateLabel() {
    if (Text* t = textComponent_.Get(); t && t->text() != text_) t->SetText(text_);
    if (Graphic* p = placeholder_.Get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    if (focused_ || !isActiveAndEnabled() || !IsInteractable()) return;
    EventSystem* events = EventSystem::Current();
    if (!events) return;
    focused_ = true;
    events->SetFocusedField(this);
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared first, so a nested call, for instance from an onEndEdit handler, returns at once and
    // the edit ends only once.
    focused_ = false;
    Loop* loop = Loop::Current();
    // The focus is given up only if this field still holds it, as another one may have taken it.
    if (EventSystem* events = loop ? loop->FindService<EventSystem>() : nullptr; events && events->focusedField() == this)
        events->SetFocusedField(nullptr);
    onEndEdit.Invoke(text_);
}

void InputField::AppendText(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    std::string add = Printable(utf8);
    if (add.empty()) return;
    SetText(text_ + add);
}

void InputField::Backspace() {
    if (!focused_ || !IsInteractable() || text_.empty()) return;
    // Steps back from the last byte to the first byte of its character: for 61 C3 A9 the end moves
    // from 2 to 1 and 61 remains.
    std::size_t end = text_.size() - 1;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text_[end]))) --end;
    SetText(std::string_view(text_).substr(0, end));
}

void InputField::OnPointerClick() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    ActivateInputField();
}

void InputField::Reflect(FieldVisitor& v) {
    Selectable::Reflect(v);
    v.Field("text", text_);
    v.Field("characterLimit", characterLimit_);
    v.Component("textComponent", textComponent_);
    v.Component("placeholder", placeholder_);
}

void InputField::Describe(ComponentFacts& facts) const {
    Selectable::Describe(facts);
    if (!facts.text) facts.text = text_;
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    // Limits text that came in through Reflect, without raising onValueChanged.
    text_ = Limit(text_);
    UpdateLabel();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

} // namespace qg
