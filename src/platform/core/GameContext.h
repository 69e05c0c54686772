#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qg {

// Everything a running game keeps for the length of one run: the managers (Singleton<T> and
// SingletonMono<T> resolve here), the state the subsystems share, and the links from lower
// layers up to the subsystems that serve them. The engine makes one for the life of its loop;
// every test gets a fresh one. Contexts nest: the newest one alive is the current one, and
// ending it frees everything it holds, newest first, so a manager made by another manager's
// constructor outlives it.
class GameContext {
public:
    GameContext();
    ~GameContext();
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    // The current context; throws std::logic_error when there is none.
    static GameContext& Current();
    // The current context, or null.
    static GameContext* Find();

    // The one T of this context, made by `make` (or T's parameterless constructor) on first use.
    template <class T>
    T& Get() {
        return Get<T>([] { return std::make_shared<T>(); });
    }
    template <class T, class Make>
    T& Get(Make&& make) {
        std::lock_guard lock(mutex_);
        std::type_index key(typeid(T));
        if (auto found = index_.find(key); found != index_.end()) return *static_cast<T*>(owned_[found->second].get());
        // `make` may itself ask for other things of this context: they are made (and so
        // outlive T) first.
        std::shared_ptr<T> made = make();
        if (auto found = index_.find(key); found != index_.end()) return *static_cast<T*>(owned_[found->second].get());
        T& ref = *made;
        index_.emplace(key, owned_.size());
        owned_.push_back(std::move(made));
        return ref;
    }
    // The T of this context, or null; never makes one.
    template <class T>
    T* TryGet() {
        std::lock_guard lock(mutex_);
        auto found = index_.find(std::type_index(typeid(T)));
        return found == index_.end() ? nullptr : static_cast<T*>(owned_[found->second].get());
    }

    // Runs `fn` when this context ends, before anything it holds is freed (newest first).
    void OnEnd(std::function<void()> fn);
    // Ends what the context holds now: the end callbacks, then the held things, newest first.
    // The context stays current and may be used again (it starts empty).
    void Clear();
    std::size_t Count() const;

private:
    mutable std::recursive_mutex mutex_;
    std::unordered_map<std::type_index, std::size_t> index_;
    std::vector<std::shared_ptr<void>> owned_;
    std::vector<std::function<void()>> onEnd_;
};

// A link nobody wired was used.
class UnwiredLink : public std::logic_error {
public:
    explicit UnwiredLink(const std::string& name) : std::logic_error("link not wired: " + name), name_(name) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class LinkSet;

// One named link of a LinkSet, whatever its signature: what a listing of the links sees.
class LinkBase {
public:
    LinkBase(LinkSet& set, const char* name);
    virtual ~LinkBase() = default;
    LinkBase(const LinkBase&) = delete;
    LinkBase& operator=(const LinkBase&) = delete;

    const char* Name() const { return name_; }
    virtual bool Wired() const = 0;

private:
    const char* name_;
};

// The base of a subsystem's links struct: its links list themselves here as they are made.
class LinkSet {
public:
    LinkSet() = default;
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;

    const std::vector<const LinkBase*>& Links() const { return links_; }

private:
    friend class LinkBase;
    std::vector<const LinkBase*> links_;
};

inline LinkBase::LinkBase(LinkSet& set, const char* name) : name_(name) { set.links_.push_back(this); }

// A service that a lower layer needs from a higher one (the frame asking the board for a
// character tag, say). The lower layer declares the link, with a name, in a links struct of
// its own (a LinkSet, reached through LinksOf<T>::Get(), so the context holds it); the start
// scene wires it; calling a link that nobody wired throws UnwiredLink with its name.
template <class Signature>
class Link;

template <class R, class... Args>
class Link<R(Args...)> final : public LinkBase {
public:
    using Function = std::function<R(Args...)>;
    using Result = R;

    Link(LinkSet& set, const char* name) : LinkBase(set, name) {}

    void Wire(Function fn) { fn_ = std::move(fn); }
    bool Wired() const override { return static_cast<bool>(fn_); }

    R operator()(Args... args) const {
        if (!fn_) throw UnwiredLink(Name());
        return fn_(std::forward<Args>(args)...);
    }

private:
    Function fn_;
};

// The links structs the program declares, each listed once (by LinksOf<T>) before main.
using LinkSetMaker = const LinkSet& (*)(GameContext&);
bool DeclareLinkSet(LinkSetMaker make);
// Every link of every declared links struct, in the current context (a struct not made yet is
// made now), so a check can find the ones nobody wired.
std::vector<const LinkBase*> DeclaredLinks();

// The links struct T of the current context, made on first use.
template <class T>
struct LinksOf {
    static T& Get() {
        static_cast<void>(&declared);  // using T's links lists T among the declared ones
        return GameContext::Current().Get<T>();
    }
    inline static const bool declared = DeclareLinkSet([](GameContext& context) -> const LinkSet& { return context.Get<T>(); });
};

} // namespace qg
