#pragma once
#include "platform/scene/Component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace qg {

// Makes components by the type names that templates use. Registration is explicit: the
// engine registers its own components, each subsystem its own, at start.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    static void Register(std::string name, Factory factory);
    template <class T>
    static void Register(std::string name) {
        Register(std::move(name), [] { return std::make_unique<T>(); });
    }
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool Has(std::string_view name);

private:
    static std::map<std::string, Factory, std::less<>>& Factories();
};

} // namespace qg
