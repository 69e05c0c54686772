#pragma once
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

#include <gtest/gtest.h>

// A loop with one full-size canvas (1080 x 1920, origin at its centre) to build UI in.
// Graphic itself serves as the raycast target: hit testing is geometry, no renderer needed.
struct InteractionScene : ::testing::Test {
    qg::Loop loop;
    qg::GameObject* canvas = nullptr;
    qg::EventSystem& events = loop.Service<qg::EventSystem>();

    void SetUp() override { canvas = MakeCanvas("Canvas", 0); }

    static qg::GameObject* MakeCanvas(const std::string& name, int sortingOrder) {
        qg::GameObject* root = qg::GameObject::Create(name);
        root->transform()->SetSizeDelta({1080, 1920});
        root->AddComponent<qg::Canvas>()->sortingOrder = sortingOrder;
        return root;
    }
    // A rect of `size` centred `centre` away from its parent's centre.
    static qg::GameObject* Box(const std::string& name, qg::GameObject* parent, qg::Vec2 centre, qg::Vec2 size) {
        qg::GameObject* o = qg::GameObject::Create(name, parent->transform());
        o->transform()->SetSizeDelta(size);
        o->transform()->SetAnchoredPosition(centre);
        return o;
    }
    // The same with a Graphic that takes the pointer.
    static qg::GameObject* Target(const std::string& name, qg::GameObject* parent, qg::Vec2 centre, qg::Vec2 size) {
        qg::GameObject* o = Box(name, parent, centre, size);
        o->AddComponent<qg::Graphic>();
        return o;
    }
    void Tap(qg::Vec2 p) {
        events.PointerDown(p);
        events.PointerUp(p);
    }
};
