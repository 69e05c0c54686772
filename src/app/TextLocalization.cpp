/*
 * Looks up the text for a code once at start; an empty code or an object without a text element
 * changes nothing.
 */
#include "app/TextLocalization.h"

#include "app/ToolUtil.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"

void TextLocalization::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("code", code);
}

void TextLocalization::Start() {
    if (code.empty()) return;
    if (auto* text = gameObject()->GetComponent<qg::Text>()) text->SetText(ToolUtil::GetConfigLanStr(code));
}
