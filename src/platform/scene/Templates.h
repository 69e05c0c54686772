#pragma once
#include "platform/scene/GameObject.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string_view>

namespace qg {

// UI templates: "Prefab/<Name>.json" among the resources describes a tree of objects with
// their rects, components and component fields. A template is read once and instantiated as
// often as needed; a layout change never needs a rebuild.
//
// A node: {"name": "...", "active": true, "tag": "...",
//          "rect": {"anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y], "pos": [x, y],
//                   "size": [w, h], "offsetMin": [x, y], "offsetMax": [x, y], "scale": [x, y],
//                   "rot": degrees, "z": z},
//          "components": [{"type": "Image", "<field>": value, ...}, ...],
//          "children": [node, ...]}
// Object fields hold paths relative to the object that carries the component ("" for that
// object, "../x" upwards, "/a/b" from the template's root). Event fields list bindings:
// [{"target": path, "component": "TypeName", "method": "Name"}].
//
// A template with a member of the wrong type (a name that is not a string, a rect value that
// is not numbers, a component field its component cannot take, ...) or nested deeper than
// kMaxJsonDepth is refused: an error names the template and the member, and nothing is built.
// Unknown members and component types, and paths that name no object, only warn.
class Templates {
public:
    using Json = nlohmann::ordered_json;

    // A copy of the template named "<Name>(Clone)", or null when there is no such template or
    // it is refused.
    // With a parent it is attached (keeping its local layout unless worldPositionStays) before
    // its behaviours awake; an active template awakes at once, even without a parent.
    static GameObject* Instantiate(std::string_view name, Transform* parent = nullptr, bool worldPositionStays = false);
    // A copy of an object that was built from a template (a list cell kept in the tree, say),
    // made from the same description; named "<name>(Clone)".
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
    // Builds a tree from a description in memory (tests, code-made screens); null when the
    // description is refused.
    static GameObject* Build(const Json& node, Transform* parent = nullptr);

    static bool Exists(std::string_view name);
    static void ClearCache();
    // Where templates are read from; defaults to "<resources>/Prefab".
    static void SetFolder(std::filesystem::path folder);

    // Attaches the description an object was built from, so that it can be copied.
    struct Source {
        std::shared_ptr<const Json> document;
        const Json* node = nullptr;
    };
};

} // namespace qg
