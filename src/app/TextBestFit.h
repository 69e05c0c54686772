#pragma once
#include "platform/scene/Behaviour.h"

#include <string>

namespace qg {
class Text;
}

// Lets the text of its object shrink to fit its rect: from the size the template gives it (the
// largest) down to minFontSize. A text that fits keeps its size; a wrapping text also shrinks
// until no word of it is broken across lines (texts in scripts written without spaces break
// anywhere). Fitted again whenever the text, its rect or its font changes.
class TextBestFit : public qg::Behaviour {
public:
    const char* TypeName() const override { return "TextBestFit"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // Fits the text now (when something changed since the last fit).
    void Fit();
    // Whether the text, at its current size, fits its rect the way Fit asks.
    static bool Fits(const qg::Text& text);

    float minFontSize = 20;

private:
    float largest_ = 0;  // the size the text has before any fit
    std::string fittedText_;
    std::string fittedFont_;
    float fittedWidth_ = -1, fittedHeight_ = -1;
};
