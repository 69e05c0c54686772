#pragma once
#include "platform/core/Time.h"
#include "platform/tween/Tweens.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A float property to tween, counting the setter calls.
struct Prop {
    float value = 0;
    int sets = 0;
    std::function<float()> Get() { return [this] { return value; }; }
    std::function<void(float)> Set() {
        return [this](float v) {
            value = v;
            ++sets;
        };
    }
    // A linear tween of this property, so values are easy to predict.
    qg::TweenRef To(float end, float duration) {
        return qg::Tweens::To(Get(), Set(), end, duration).SetEase(qg::Ease::Linear);
    }
};

// Events with the frame they happened in, e.g. "a done @15".
struct Events {
    std::vector<std::string> lines;
    std::function<void()> Mark(std::string name) {
        return [this, name] { lines.push_back(name + " @" + std::to_string(qg::Time::frameCount)); };
    }
};
