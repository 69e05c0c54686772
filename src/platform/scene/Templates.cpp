/*
 * Turns JSON descriptions into live object trees. Document finds, parses and checks a description
 * by name and keeps the result, failures included, in a process-wide cache. BuildFrom then works
 * in two passes: BuildNode creates the objects and components under a sleeping root and queues the
 * component fields, and a FieldReader fills those fields once the whole tree exists, so that paths
 * can point forwards. The root is parented and woken last, and a field that does not fit destroys
 * the tree before that point. Objects keep a pointer to their node together with the shared
 * document, which is what copying an object reads.
 */
#include "platform/scene/Templates.h"

#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/storage/Json.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace qg {
namespace {

using Json = Templates::Json;

// Documents are keyed by name alone, without the folder, so the two members must change together:
// SetFolder empties the map for that reason.
struct TemplateCache {
    // Empty means that no folder was set and the default one applies.
    std::filesystem::path folder;
    // The transparent comparison lets Document look up a string_view without building a string
    // first.
    std::map<std::string, std::shared_ptr<const Json>, std::less<>> documents;  // null: known missing
};

TemplateCache& Cache() {
    static TemplateCache cache;
    return cache;
}

// Worked out on each call, so the resources directory is asked for only while no folder has been
// set.
std::filesystem::path Folder() {
    auto& c = Cache();
    return c.folder.empty() ? AppSettings::ResourcesDir() / "Prefab" : c.folder;
}

// Accepts relative names with forward slashes, such as "Popups/Reward". Refuses an empty name, a
// leading slash, a backslash, and empty, "." or ".." parts, so that the joined path stays below
// the template folder as far as the name's text decides it.
bool SafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound includes the end of the name so that a trailing slash is seen: for "a/" the second
    // round starts at 2, reads an empty part and refuses the name.
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        auto part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

void Refuse(std::string_view templateName, const std::string& problem) {
    Log::Error("template " + std::string(templateName) + " refused: " + problem);
}

bool IsNumberArray(const Json& v, std::size_t minimum, std::size_t maximum) {
    if (!v.is_array() || v.size() < minimum || v.size() > maximum) return false;
    for (const auto& e : v)
        if (!e.is_number()) return false;
    return true;
}

// Checks the shape of the known rect members before anything is built. Absent members are fine and
// unknown ones are not looked at. ApplyRect reads the same keys, so a key added there needs its
// check here.
std::optional<std::string> RectProblem(const Json& rect, const std::string& where) {
    if (!rect.is_object()) return where + " is not an object";
    for (const char* key : {"anchorMin", "anchorMax", "pivot", "size", "pos", "offsetMin", "offsetMax"}) {
        if (auto it = rect.find(key); it != rect.end() && !IsNumberArray(*it, 2, 2))
            return where + "." + key + " is not a pair of numbers";
    }
    if (auto it = rect.find("scale"); it != rect.end() && !IsNumberArray(*it, 2, 3))
        return where + ".scale is not two or three numbers";
    for (const char* key : {"rot", "z"}) {
        if (auto it = rect.find(key); it != rect.end() && !it->is_number()) return where + "." + key + " is not a number";
    }
    return std::nullopt;
}

// What is wrong with the members of a node and its subtree, naming the first member that does
// not fit ("$.children[2].components[0].type is not a string"), or nothing. `depth` is how
// deep the node's object lies in the document: a node's children lie two levels below it, so
// the walk never goes further down than a parsed text may nest.
std::optional<std::string> NodeProblem(const Json& node, const std::string& where = "$", std::size_t depth = 1) {
    if (depth > kMaxJsonDepth) return where + " is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
    if (!node.is_object()) return where + " is not an object";
    for (const char* key : {"name", "tag"}) {
        if (auto it = node.find(key); it != node.end() && !it->is_string()) return where + "." + key + " is not a string";
    }
    if (auto it = node.find("active"); it != node.end() && !it->is_boolean()) return where + ".active is not true or false";
    if (auto it = node.find("rect"); it != node.end()) {
        if (auto problem = RectProblem(*it, where + ".rect")) return problem;
    }
    if (auto it = node.find("components"); it != node.end()) {
        if (!it->is_array()) return where + ".components is not an array";
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& c = (*it)[i];
            const std::string at = where + ".components[" + std::to_string(i) + "]";
            if (!c.is_object()) return at + " is not an object";
            // Component fields are not checked here because their types are known only to the
            // component; FieldReader judges them after the tree is built.
            if (auto type = c.find("type"); type != c.end() && !type->is_string()) return at + ".type is not a string";
        }
    }
    if (auto it = node.find("children"); it != node.end()) {
        if (!it->is_array()) return where + ".children is not an array";
        for (std::size_t i = 0; i < it->size(); ++i) {
            // A child object sits inside the children array, which sits inside this object, hence
            // two levels: the root is at depth 1, its children at 3 and theirs at 5.
            if (auto problem = NodeProblem((*it)[i], where + ".children[" + std::to_string(i) + "]", depth + 2))
                return problem;
        }
    }
    return std::nullopt;
}

// Returns the checked document for a name, or null. Whatever the outcome, it is stored, so a
// missing or refused template is logged once and stays null, even if its file appears later, until
// the cache is cleared.
std::shared_ptr<const Json> Document(std::string_view name) {
    auto& c = Cache();
    if (auto it = c.documents.find(name); it != c.documents.end()) return it->second;
    std::shared_ptr<const Json> doc;
    if (!SafeName(name)) {
        Log::Warn("template name refused: " + std::string(name));
    } else {
        auto path = Folder() / (std::string(name) + ".json");
        std::ifstream in(path);
        if (!in) {
            Log::Warn("no template named " + std::string(name));
        } else {
            std::stringstream text;
            text << in.rdbuf();
            std::string why;
            // A parse failure comes back as a discarded value with the reason in why, so it must
            // be tested before NodeProblem looks at the members.
            Json parsed = ParseJsonText(text.str(), &why);
            if (parsed.is_discarded()) Log::Error("template unreadable: " + std::string(name) + " (" + why + ")");
            else if (auto problem = NodeProblem(parsed)) Refuse(name, *problem);
            else doc = std::make_shared<const Json>(std::move(parsed));
        }
    }
    c.documents.emplace(std::string(name), doc);
    return doc;
}

// Reads between minimum and n numbers into out. Elements the array does not have keep what the
// caller put there, which is how defaults are passed in. On failure some elements may already be
// overwritten ([1, "x"] writes the first), so callers read into a local array and copy it only on
// success.
bool ReadVec(const Json& v, float* out, int n, int minimum) {
    if (!v.is_array() || static_cast<int>(v.size()) < minimum || static_cast<int>(v.size()) > n) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

// Takes "#RRGGBB", "#RRGGBBAA" or an array of three or four numbers, with alpha defaulting to
// opaque. "#FF8000" gives 255, 128, 0, 255 and so about {1, 0.5, 0, 1}. Array numbers are used as
// they are, without dividing by 255. The output stays untouched on failure.
bool ReadColor(const Json& v, Color& c) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        unsigned vals[4] = {255, 255, 255, 255};
        for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            auto hex = s.substr(1 + i * 2, 2);
            // stoul would also take a sign or leading space and throws when it finds no digits, so
            // both characters are checked first. The cast is needed because isxdigit is undefined
            // for negative char values.
            if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
                return false;
            vals[i] = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
        }
        c = {vals[0] / 255.0f, vals[1] / 255.0f, vals[2] / 255.0f, vals[3] / 255.0f};
        return true;
    }
    float f[4] = {1, 1, 1, 1};
    if (!ReadVec(v, f, 4, 3)) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
}

// Resolves a field path relative to the object carrying the component: "" is that object,
// "../x" goes up, "/a/b" starts at the template's root.
GameObject* Resolve(GameObject* from, GameObject* root, std::string_view path) {
    GameObject* at = from;
    if (path.starts_with("/")) {
        at = root;
        path.remove_prefix(1);
    }
    // Each "../" climbs one level: from Root/Panel/Button, "../../Title" reaches Root and then
    // looks for Title below it. Climbing past the top leaves null, and the rest of the prefix is
    // still stripped without touching it.
    while (path.starts_with("../")) {
        at = at ? at->parent() : nullptr;
        path.remove_prefix(3);
    }
    // A last ".." has no slash after it, so the loop above leaves it over, as in ".." or "../..".
    if (path == "..") return at ? at->parent() : nullptr;
    if (!at) return nullptr;
    if (path.empty() || path == ".") return at;
    return at->Find(path);
}

// Fills a component from its JSON entry: the component's Reflect names its fields and the overload
// for the field's type reads the value. An absent member leaves the component's own default in
// place. A wrong type is noted and reading goes on; half-written values do not matter then,
// because BuildFrom destroys the tree. The JSON is held by reference and must outlive the reader.
class FieldReader final : public FieldVisitor {
public:
    FieldReader(const Json& fields, GameObject* owner, GameObject* root, std::string_view where, std::string_view component)
        : fields_(fields), owner_(owner), root_(root), where_(where), component_(component) {}

    // The first field whose value does not fit its type, or "".
    const std::string& problem() const { return problem_; }

    void Field(std::string_view name, bool& v) override {
        if (auto* j = Member(name)) {
            if (j->is_boolean()) v = j->get<bool>();
            else Mismatch(name);
        }
    }
    void Field(std::string_view name, int& v) override {
        if (auto* j = Member(name)) {
            // Whole numbers in the int range only; every int is exact as a double.
            const double d = j->is_number() ? j->get<double>() : std::nan("");
            // A value that is not a number became NaN, which is unequal to itself and so fails
            // this test too. 3.0 is read as 3, while 3.5 and 2147483648 are mismatches.
            if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
                v = static_cast<int>(d);
            else Mismatch(name);
        }
    }
    void Field(std::string_view name, float& v) override {
        if (auto* j = Member(name)) {
            if (j->is_number()) v = j->get<float>();
            else Mismatch(name);
        }
    }
    void Field(std::string_view name, std::string& v) override {
        if (auto* j = Member(name)) {
            if (j->is_string()) v = j->get<std::string>();
            else Mismatch(name);
        }
    }
    void Field(std::string_view name, Vec2& v) override {
        if (auto* j = Member(name)) {
            float f[2] = {v.x, v.y};
            if (ReadVec(*j, f, 2, 2)) v = {f[0], f[1]};
            else Mismatch(name);
        }
    }
    void Field(std::string_view name, Vec3& v) override {
        if (auto* j = Member(name)) {
            // Starts from the current value, so a pair changes x and y and keeps z: [1, 2] on a
            // field holding z = 5 gives {1, 2, 5}.
            float f[3] = {v.x, v.y, v.z};
            if (ReadVec(*j, f, 3, 2)) v = {f[0], f[1], f[2]};
            else Mismatch(name);
        }
    }
    void Field(std::string_view name, Color& v) override {
        if (auto* j = Member(name)) {
            if (!ReadColor(*j, v)) Mismatch(name);
        }
    }
    void Field(std::string_view name, std::vector<std::string>& v) override {
        if (auto* j = Member(name)) {
            if (!j->is_array()) return Mismatch(name);
            v.clear();
            for (auto& e : *j) {
                if (!e.is_string()) return Mismatch(name);
                v.push_back(e.get<std::string>());
            }
        }
    }
    // An integer is stored as it is, without a lookup in names. Text must equal one of the names
    // exactly. Anything else, including 3.0, which parses as a floating-point number, is a
    // mismatch.
    void EnumField(std::string_view name, int& v, std::initializer_list<std::pair<const char*, int>> names) override {
        auto* j = Member(name);
        if (!j) return;
        if (j->is_number_integer()) {
            v = j->get<int>();
            return;
        }
        if (j->is_string()) {
            for (auto& [n, value] : names)
                if (j->get<std::string>() == n) {
                    v = value;
                    return;
                }
        }
        Mismatch(name);
    }
    void ObjectField(std::string_view name, const std::function<bool(GameObject*)>& assign) override {
        auto* j = Member(name);
        if (!j) return;
        // An explicit null clears the field, unlike an absent member, which leaves it alone.
        if (j->is_null()) {
            assign(nullptr);
            return;
        }
        if (!j->is_string()) return Mismatch(name);
        // A path that leads nowhere is still a value of the right type: assign receives null and a
        // warning is logged, but the template is not refused.
        GameObject* target = Resolve(owner_, root_, j->get<std::string>());
        if (!target) Log::Warn(where_ + ": field " + std::string(name) + " names no object: " + j->get<std::string>());
        if (!assign(target)) Log::Warn(where_ + ": field " + std::string(name) + " has no matching component at " + j->get<std::string>());
    }
    void ObjectListField(std::string_view name, const std::function<void(const std::vector<GameObject*>&)>& assign) override {
        auto* j = Member(name);
        if (!j) return;
        if (!j->is_array()) return Mismatch(name);
        std::vector<GameObject*> objects;
        for (auto& e : *j) {
            if (!e.is_string()) return Mismatch(name);
            GameObject* target = Resolve(owner_, root_, e.get<std::string>());
            if (!target) Log::Warn(where_ + ": field " + std::string(name) + " lists a missing object");
            // A missing object is kept as a null entry so that the later ones keep their positions
            // in the list.
            objects.push_back(target);
        }
        assign(objects);
    }

    // Connects an event field to methods of components in the tree. An entry of the wrong shape
    // refuses the template, while a target, component or method that cannot be found costs only
    // that one binding and a warning.
    void BindingField(std::string_view name, const std::function<bool(qg::Component*, const std::string&)>& bind) override {
        auto* j = Member(name);
        if (!j) return;
        if (!j->is_array()) return Mismatch(name);
        for (auto& e : *j) {
            if (!e.is_object()) return Mismatch(name);
            std::string path, type, method;
            if (!Text(e, "target", path) || !Text(e, "component", type) || !Text(e, "method", method))
                return Mismatch(name);
            GameObject* target = Resolve(owner_, root_, path);
            qg::Component* component = nullptr;
            if (target)
                for (auto& c : target->components())
                    if (c->Alive() && type == c->TypeName()) component = c.get();
            if (!component || !bind(component, method))
                Log::Warn(where_ + ": field " + std::string(name) + " cannot bind " + type + "." + method + " at '" + path + "'");
        }
    }

private:
    const Json* Member(std::string_view name) const {
        auto it = fields_.find(name);
        return it == fields_.end() ? nullptr : &*it;
    }
    // A member of a binding entry: absent reads as "", anything but a string does not fit.
    static bool Text(const Json& entry, const char* key, std::string& out) {
        auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    }
    // Keeps the first problem only, so the error names the field that failed first even when later
    // ones fail too.
    void Mismatch(std::string_view name) {
        if (problem_.empty()) problem_ = "field " + std::string(name) + " of " + component_ + " on " + where_ + " has the wrong type";
    }

    const Json& fields_;
    GameObject* owner_;
    GameObject* root_;
    // A copy, because the constructor is handed a view of a temporary string that is gone once the
    // call ends.
    std::string where_;
    std::string component_;
    std::string problem_;
};

// Applies the members in a fixed order, whatever their order in the JSON. The offsets come last of
// the pairs because their setters work from the pivot, size and position already set and rewrite
// size and position. From zero size and position with pivot 0.5, offsetMin 10 gives size -10 and
// position 5; offsetMax -20 then gives size -30 and position -5.
void ApplyRect(const Json& r, RectTransform& t) {
    if (!r.is_object()) return;
    float f[3];
    auto vec2 = [&](const char* key, auto setter) {
        if (auto it = r.find(key); it != r.end() && ReadVec(*it, f, 2, 2)) setter(Vec2{f[0], f[1]});
    };
    vec2("anchorMin", [&](Vec2 v) { t.SetAnchorMin(v); });
    vec2("anchorMax", [&](Vec2 v) { t.SetAnchorMax(v); });
    vec2("pivot", [&](Vec2 v) { t.SetPivot(v); });
    vec2("size", [&](Vec2 v) { t.SetSizeDelta(v); });
    vec2("pos", [&](Vec2 v) { t.SetAnchoredPosition(v); });
    vec2("offsetMin", [&](Vec2 v) { t.SetOffsetMin(v); });
    vec2("offsetMax", [&](Vec2 v) { t.SetOffsetMax(v); });
    if (auto it = r.find("scale"); it != r.end()) {
        // The scale may have two numbers, in which case ReadVec leaves this z of 1 alone.
        f[2] = 1;
        if (ReadVec(*it, f, 3, 2)) t.SetLocalScale({f[0], f[1], f[2]});
    }
    if (auto it = r.find("rot"); it != r.end() && it->is_number()) t.SetLocalRotationZ(it->get<float>());
    if (auto it = r.find("z"); it != r.end() && it->is_number()) {
        // Reads the position back so that x and y go in unchanged and only z is replaced.
        Vec3 p = t.localPosition();
        t.SetLocalPosition({p.x, p.y, it->get<float>()});
    }
}

// A component whose fields wait for the tree to be complete. The fields pointer leads into the
// document, which BuildFrom's caller keeps alive during the build.
struct PendingFields {
    Component* component;
    const Json* fields;
    GameObject* owner;
};

// Builds the node's object (inactive when it is the root) and its subtree; fields are bound
// once everything exists.
GameObject* BuildNode(const Json& node, Transform* parent, const std::shared_ptr<const Json>& doc,
                      std::vector<PendingFields>& pending, const std::string& templateName) {
    std::string name = node.is_object() ? node.value("name", std::string("GameObject")) : std::string("GameObject");
    GameObject* go = GameObject::Create(name, parent);
    bool active = !node.is_object() || node.value("active", true);
    if (!parent) go->SetActive(false);  // the root stays asleep until everything is bound
    else go->SetActive(active);
    // The node must lie inside doc: the raw pointer is valid only as long as that document is.
    go->SetTemplateSource(doc, &node);
    if (!node.is_object()) return go;
    if (auto it = node.find("tag"); it != node.end() && it->is_string()) go->SetTag(it->get<std::string>());
    if (auto it = node.find("rect"); it != node.end()) ApplyRect(*it, *go->transform());
    if (auto it = node.find("components"); it != node.end() && it->is_array()) {
        for (auto& c : *it) {
            std::string type = c.is_object() ? c.value("type", std::string()) : std::string();
            // The object already has its transform, and its values come from "rect", so such an
            // entry is skipped without a warning.
            if (type == "RectTransform" || type == "Transform") continue;
            auto component = ComponentRegistry::Create(type);
            if (!component) {
                Log::Warn(templateName + ": unknown component type '" + type + "' on " + name);
                continue;
            }
            Component* added = go->AddComponent(std::move(component));
            // Queued depth first, a parent's components before its children's, which is also the
            // order in which fields are bound.
            pending.push_back({added, &c, go});
        }
    }
    if (auto it = node.find("children"); it != node.end() && it->is_array()) {
        for (auto& child : *it) BuildNode(child, go->transform(), doc, pending, templateName);
    }
    return go;
}

// Builds, binds, attaches and wakes, in that order. Node may be the document's root or a node deep
// inside it, as when a single list cell is copied.
GameObject* BuildFrom(const Json& node, const std::shared_ptr<const Json>& doc, Transform* parent, bool worldPositionStays,
                      const std::string& rootName, const std::string& templateName) {
    std::vector<PendingFields> pending;
    GameObject* root = BuildNode(node, nullptr, doc, pending, templateName);
    // Renamed before binding, so messages about the root's fields show the name with its "(Clone)"
    // suffix.
    root->SetName(rootName);
    for (auto& p : pending) {
        FieldReader reader(*p.fields, p.owner, root, templateName + "/" + p.owner->name(), p.component->TypeName());
        p.component->Reflect(reader);
        if (!reader.problem().empty()) {
            // Nothing has awoken yet: the root is still inactive.
            GameObject::DestroyImmediate(root);
            Refuse(templateName, reader.problem());
            return nullptr;
        }
    }
    // Attached only after every field has been accepted, so a refused template never appears under
    // the parent.
    if (parent) root->transform()->SetParent(parent, worldPositionStays);
    // BuildNode forced the root inactive, so the value the description asks for is read again
    // here.
    bool active = !node.is_object() || node.value("active", true);
    root->SetActive(active);
    return root;
}

} // namespace

GameObject* Templates::Instantiate(std::string_view name, Transform* parent, bool worldPositionStays) {
    auto doc = Document(name);
    if (!doc) return nullptr;
    // NodeProblem has established that the document is an object and that a name, if present, is a
    // string; value() would throw otherwise.
    std::string rootName = doc->value("name", std::string(name)) + "(Clone)";
    return BuildFrom(*doc, doc, parent, worldPositionStays, rootName, std::string(name));
}

GameObject* Templates::Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    if (!original || !original->Alive()) return nullptr;
    // The object hands back its document untyped, so it is cast to the type BuildNode stored. The
    // copy is made from the description, so changes made to the original since it was built are
    // not carried over, except for its current name.
    auto doc = std::static_pointer_cast<const Json>(original->templateDocument());
    auto* node = static_cast<const Json*>(original->templateNode());
    if (!doc || !node) {
        Log::Error("cannot copy '" + original->name() + "': it was not built from a template");
        return nullptr;
    }
    return BuildFrom(*node, doc, parent, worldPositionStays, original->name() + "(Clone)", original->name());
}

GameObject* Templates::Build(const Json& node, Transform* parent) {
    if (auto problem = NodeProblem(node)) {
        Refuse("built in code", *problem);
        return nullptr;
    }
    // Copied so that the objects' node pointers lead into a document they share, not into the
    // caller's value, which may be gone by the time one of them is copied.
    auto doc = std::make_shared<const Json>(node);
    std::string rootName = doc->is_object() ? doc->value("name", std::string("GameObject")) : "GameObject";
    return BuildFrom(*doc, doc, parent, false, rootName, rootName);
}

// Goes through Document, so it loads and caches the template, logs when that fails, and returns
// false for a refused one as well.
bool Templates::Exists(std::string_view name) { return Document(name) != nullptr; }

void Templates::ClearCache() { Cache().documents.clear(); }

void Templates::SetFolder(std::filesystem::path folder) {
    Cache().folder = std::move(folder);
    Cache().documents.clear();
}

} // namespace qg
