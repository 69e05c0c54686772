/*
 * Runs a popup's entrance and exit as tweens. Becoming active starts Show, which brings in the
 * backdrop and the panel and then calls AfterShow. Close, called directly or after the delay of
 * WaitClose, blocks input, slides the panel out and then lets FinishClose tell the manager and
 * send the events. Without a panel there is no slide, and AfterShow or FinishClose runs at once.
 */
#include "app/PopupBase.h"

#include "platform/ui/Canvas.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/PopupManager.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/tween/Ease.h"
#include "platform/ui/TweenShortcuts.h"

namespace {

void FinishClose(const std::string& popupName, std::uint32_t messageId) {
    if (PopupManager* manager = GameConst::PopupMgr().Get()) manager->ClosePopup(popupName);
    else qg::Log::Error("popup " + popupName + " closed without a popup manager");
    GameConst::Messenger().SendEvent(messageId);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_OPEN_OTHER_UI, false);
}

} // namespace

void PopupBase::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("bg", bg);
    v.Object("content", content);
}

void PopupBase::OnEnable() { Show(); }

void PopupBase::Show() {
    if (qg::Image* backdrop = bg.Get()) {
        backdrop->gameObject()->SetActive(true);
        backdrop->SetAlpha(0.4f);
        qg::DOFade(backdrop, 0.8f, 0.6f);
    }
    qg::GameObject* panel = content.Get();
    if (!panel) {
        AfterShow();
        return;
    }
    qg::Transform* t = panel->transform();
    // Read before the panel is moved, since it is where the slide ends: with a rest height of 100
    // the panel jumps to 2700 and comes back to 100.
    float restY = t->localPosition().y;
    t->SetLocalPosition({0, restY + kOffscreenY, 0});
    qg::Ref<PopupBase> self(this);
    qg::DOLocalMoveY(t, restY, 0.3f).SetEase(qg::Ease::OutQuad).OnComplete([self] {
        if (PopupBase* popup = self.Get()) popup->AfterShow();
    });
}

// The name is taken by value because the routine outlives the call that started it.
qg::Routine PopupBase::WaitClose(std::string popupName, float seconds, std::uint32_t messageId) {
    co_await qg::WaitSeconds{seconds};
    Close(std::move(popupName), messageId);
}

void PopupBase::Close(std::string popupName, std::uint32_t messageId) {
    // A closing popup takes no more input: a second press of its button during the slide-out
    // must not act (pay, grant) twice.
    qg::CanvasGroup* group = gameObject()->GetComponent<qg::CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<qg::CanvasGroup>();
    group->interactable = false;
    qg::GameObject* panel = content.Get();
    if (!panel) {
        FinishClose(popupName, messageId);
        return;
    }
    // Here 2600 is the height itself, not a distance above the rest position as in Show. The
    // callback holds just the name and the id, so it needs nothing from this component.
    qg::DOLocalMoveY(panel->transform(), kOffscreenY, 0.3f)
        .SetEase(qg::Ease::OutQuad)
        .OnComplete([popupName = std::move(popupName), messageId] { FinishClose(popupName, messageId); });
}
