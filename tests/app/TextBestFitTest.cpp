#include "app/TextBestFit.h"

#include "platform/host/HeadlessHost.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 200 x 80 label of size 40 that may shrink to 20.
class TextBestFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        qg::GameObject* canvas = qg::GameObject::Create("Canvas");
        canvas->AddComponent<qg::Canvas>();
        canvas->transform()->SetSizeDelta(qg::Renderer::kReferenceSize);
        qg::GameObject* label = qg::GameObject::Create("Label", canvas->transform());
        label->transform()->SetSizeDelta({200, 80});
        text_ = label->AddComponent<qg::Text>();
        text_->SetFontSize(40);
        fit_ = label->AddComponent<TextBestFit>();
        fit_->minFontSize = 20;
    }
    float FittedSize(const std::string& text, bool wrap) {
        text_->SetHorizontalOverflow(wrap ? qg::Text::HorizontalWrapMode::Wrap : qg::Text::HorizontalWrapMode::Overflow);
        text_->SetText(text);
        host_.loop().RunFrames(2);
        return text_->fontSize();
    }

    qg::HeadlessHost host_;
    qg::Text* text_ = nullptr;
    TextBestFit* fit_ = nullptr;
};

} // namespace

TEST_F(TextBestFitTest, ALabelShrinksUntilItFitsAndNeverBelowItsSmallestSize) {
    struct Case {
        const char* text;
        bool wrap;
    } cases[] = {
        {"Recommencer", false},            // one line, too wide
        {"Enregistrer", true},             // one word wider than the rect: not broken
        {"Regarder une pub", true},        // two lines, too tall
        {"ゲームを続けるには広告を見てください", true},  // breaks anywhere; shrinks to fit the height
    };
    for (const Case& c : cases) {
        const float size = FittedSize(c.text, c.wrap);
        EXPECT_LT(size, 40) << c.text;
        EXPECT_GE(size, 20) << c.text;
        EXPECT_TRUE(TextBestFit::Fits(*text_)) << c.text << " at " << size;
    }
    // A text that cannot fit stops at the smallest size.
    EXPECT_FLOAT_EQ(FittedSize("Une phrase beaucoup trop longue pour ce petit bouton", false), 20);
}

TEST_F(TextBestFitTest, AShortTextKeepsItsSizeAndALabelGrowsBackWhenItsTextGetsShorter) {
    EXPECT_FLOAT_EQ(FittedSize("OK", false), 40);
    EXPECT_LT(FittedSize("Recommencer", false), 40);
    EXPECT_FLOAT_EQ(FittedSize("OK", false), 40);
    // A wider rect lets the longer text grow again.
    const float narrow = FittedSize("Recommencer", false);
    text_->rectTransform()->SetSizeDelta({400, 80});
    host_.loop().RunFrames(1);
    EXPECT_GT(text_->fontSize(), narrow);
    EXPECT_TRUE(TextBestFit::Fits(*text_));
}
