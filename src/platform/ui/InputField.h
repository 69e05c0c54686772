#pragma once
#include "platform/core/Event.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Selectable.h"

#include <string>
#include <string_view>

namespace qg {

class Graphic;
class Text;

// A single-line text entry. A click focuses it (the EventSystem then sends it typed text and
// keys); Enter, Escape, a press anywhere else, or disabling it ends the edit and raises
// onEndEdit. Backspace removes the last whole UTF-8 character. The text is shown by a Text
// (textComponent); the placeholder graphic is shown while the text is empty.
//
// SetText raises onValueChanged when the text changes, like typing does; characterLimit (in
// characters, 0 for none) applies to both.
class InputField : public Selectable {
public:
    const char* TypeName() const override { return "InputField"; }

    const std::string& text() const { return text_; }
    void SetText(std::string_view text) { Set(text, true); }
    void SetTextWithoutNotify(std::string_view text) { Set(text, false); }
    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit);

    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    Text* textComponent() const;
    void SetTextComponent(Text* text);
    Graphic* placeholder() const;
    void SetPlaceholder(Graphic* placeholder);

    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    // Sent by the EventSystem while focused.
    void AppendText(std::string_view utf8);
    void Backspace();

    bool IsClickHandler() const override { return true; }
    void OnPointerClick() override;

    void Reflect(FieldVisitor& v) override;
    void Describe(ComponentFacts& facts) const override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(std::string_view text, bool sendCallback);
    std::string Limit(std::string_view text) const;
    void UpdateLabel();

    std::string text_;
    int characterLimit_ = 0;
    Ref<Text> textComponent_;
    Ref<Graphic> placeholder_;
    bool focused_ = false;
};

} // namespace qg
