/*
 * Keeps one map from type name to factory; registering a name again replaces its factory, and
 * Create gives null for an unknown name.
 */
#include "platform/scene/ComponentRegistry.h"

namespace qg {

std::map<std::string, ComponentRegistry::Factory, std::less<>>& ComponentRegistry::Factories() {
    // Built on first use, so registration works even during static initialization.
    static std::map<std::string, Factory, std::less<>> factories;
    return factories;
}

void ComponentRegistry::Register(std::string name, Factory factory) { Factories()[std::move(name)] = std::move(factory); }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    auto& f = Factories();
    auto it = f.find(name);
    return it == f.end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(std::string_view name) { return Factories().count(name) > 0; }

} // namespace qg
