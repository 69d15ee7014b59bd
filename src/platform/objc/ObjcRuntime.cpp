/*
 * Keeps the tables of selectors, classes and methods, and sends messages by looking methods up in
 * them. The first class lookup or message builds the root class and then has the other classes
 * registered, once. Equal selector names share one pointer, and the method tables are keyed by
 * that pointer. A send takes the receiver's class, walks up its superclasses to the first match
 * and calls it. One lock guards the tables, but methods run without it.
 */
#include "ObjcRuntime.h"

#include "ObjcClasses.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

struct objc_selector
{
    std::string name;
};

// superclass is not owned; the runtime's class table owns the classes.
struct objc_class
{
    std::string name;
    Class superclass;
    std::unordered_map<SEL, ObjcMethod> instanceMethods;
    std::unordered_map<SEL, ObjcMethod> classMethods;
};

namespace {

struct Runtime
{
    std::recursive_mutex lock;
    // std::less<> lets a string_view be looked up without building a string first.
    std::map<std::string, std::unique_ptr<objc_selector>, std::less<>> selectors;
    std::map<std::string, std::unique_ptr<objc_class>, std::less<>> classes;
};

Runtime &runtime()
{
    static Runtime rt;
    return rt;
}

// Fills the tables without taking the lock: this runs inside ensureClasses, before
// NSClassFromString can hand the class to another thread.
void addRootMethods(objc_class *root)
{
    // respondsToSelector: for instances and for the class itself.
    root->instanceMethods[sel_registerName("respondsToSelector:")] = [](const ObjcValue &self,
                                                                       std::span<const ObjcValue> args) -> ObjcValue {
        const id &object = std::get<id>(self);
        const SEL sel = args.empty() ? nullptr : objc_detail::fromValue<SEL>(args[0]);
        return std::int64_t{class_respondsToSelector(object->isa(), sel) ? 1 : 0};
    };
    root->classMethods[sel_registerName("respondsToSelector:")] = [](const ObjcValue &self,
                                                                    std::span<const ObjcValue> args) -> ObjcValue {
        const SEL sel = args.empty() ? nullptr : objc_detail::fromValue<SEL>(args[0]);
        // Looks at class methods only: NSString itself answers 1 for "stringWithUTF8String:" but 0
        // for "UTF8String".
        return std::int64_t{class_respondsToClassSelector(std::get<Class>(self), sel) ? 1 : 0};
    };
    root->instanceMethods[sel_registerName("class")] = [](const ObjcValue &self, std::span<const ObjcValue>) {
        return ObjcValue{std::get<id>(self)->isa()};
    };
}

void ensureClasses()
{
    static std::once_flag once;
    // The root comes first because the others need it as superclass. Nothing called in here may
    // look up a class or send a message, as that would wait on this same flag forever.
    std::call_once(once, [] {
        auto *root = const_cast<objc_class *>(objc_defineClass("NSObject", nullptr));
        addRootMethods(root);
        objc_registerFoundationClasses(root);
        objc_registerAppKitClasses(root);
    });
}

// The caller must hold the lock while it uses the result, which points into a table. The nearest
// class wins, so NSWorkspace's own "respondsToSelector:" hides the root's.
const ObjcMethod *findMethod(Class cls, SEL sel, bool classMethod)
{
    for (Class c = cls; c; c = c->superclass) {
        const auto &table = classMethod ? c->classMethods : c->instanceMethods;
        const auto it = table.find(sel);
        if (it != table.end())
            return &it->second;
    }
    return nullptr;
}

} // namespace

Class NSClassFromString(std::string_view name)
{
    // Comes before the lock: a thread waiting here with the lock held would block the registering
    // thread, which needs that lock.
    ensureClasses();
    Runtime &rt = runtime();
    std::lock_guard lock(rt.lock);
    const auto it = rt.classes.find(name);
    return it == rt.classes.end() ? nullptr : it->second.get();
}

// Does not set up the classes, so registration code can call it. A null name counts as the empty
// name.
SEL sel_registerName(const char *name)
{
    Runtime &rt = runtime();
    std::lock_guard lock(rt.lock);
    const std::string_view key(name ? name : "");
    auto it = rt.selectors.find(key);
    if (it == rt.selectors.end())
        it = rt.selectors.emplace(std::string(key), std::make_unique<objc_selector>(objc_selector{std::string(key)}))
                 .first;
    return it->second.get();
}

SEL NSSelectorFromString(std::string_view name)
{
    return sel_registerName(std::string(name).c_str());
}

const char *sel_getName(SEL sel)
{
    return sel ? sel->name.c_str() : "<null selector>";
}

const char *class_getName(Class cls)
{
    return cls ? cls->name.c_str() : "nil";
}

// Reads the tables only; an object's own "respondsToSelector:" may answer differently, as
// NSWorkspace's does.
bool class_respondsToSelector(Class cls, SEL sel)
{
    std::lock_guard lock(runtime().lock);
    return cls && sel && findMethod(cls, sel, false);
}

bool class_respondsToClassSelector(Class cls, SEL sel)
{
    std::lock_guard lock(runtime().lock);
    return cls && sel && findMethod(cls, sel, true);
}

Class objc_defineClass(const char *name, Class superclass)
{
    Runtime &rt = runtime();
    std::lock_guard lock(rt.lock);
    auto cls = std::make_unique<objc_class>();
    cls->name = name;
    cls->superclass = superclass;
    Class result = cls.get();
    // A name must be defined only once: a second definition destroys the first class, and pointers
    // to it dangle.
    rt.classes[name] = std::move(cls);
    return result;
}

// A method already there for the selector is replaced.
void class_addMethod(Class cls, SEL sel, ObjcMethod method)
{
    std::lock_guard lock(runtime().lock);
    const_cast<objc_class *>(cls)->instanceMethods[sel] = std::move(method);
}

void class_addClassMethod(Class cls, SEL sel, ObjcMethod method)
{
    std::lock_guard lock(runtime().lock);
    const_cast<objc_class *>(cls)->classMethods[sel] = std::move(method);
}

ObjcValue objc_msgSendValues(const ObjcValue &receiver, SEL sel, std::span<const ObjcValue> args)
{
    ensureClasses();
    Class cls = nullptr;
    bool classMethod = false;
    if (const id *object = std::get_if<id>(&receiver); object && *object) {
        cls = (*object)->isa();
    } else if (const Class *c = std::get_if<Class>(&receiver); c && *c) {
        cls = *c;
        classMethod = true;
    } else {
        return {}; // a message to nil
    }
    ObjcMethod method;
    {
        std::lock_guard lock(runtime().lock);
        const ObjcMethod *found = findMethod(cls, sel, classMethod);
        // A null selector also ends here. An unknown "foo" sent to an NSURL object reads "-[NSURL
        // foo]: unrecognized selector sent to instance".
        if (!found)
            throw ObjcException(std::string(classMethod ? "+[" : "-[") + cls->name + " " + sel_getName(sel)
                                + "]: unrecognized selector sent to " + (classMethod ? "class" : "instance"));
        // The copy lets the method run after the lock is released, so a slow one does not hold up
        // other threads and replacing it in the table cannot destroy it mid-call.
        method = *found;
    }
    return method(receiver, args);
}
