#pragma once
// What a module package exports so that the loader can register its form
// classes on every load and unregister them on unload (static initialisers
// cannot be relied on for that across unload and reload).
//
// In one source file of the package:
//
//     TAXDESK_PACKAGE_FORMS(TFrm_Sds_qyxx, TFrm_loadqyxx)
//
// A package that holds resources of its own beyond its forms (caches,
// connections) may also give a routine that releases them; unloading the
// package calls it after its classes are unregistered:
//
//     TAXDESK_PACKAGE_FINALISE(releaseCaches)

#include "baseform.h"
#include "formregistry.h"

namespace core {

// Changes whenever the entry points' contract changes; a package built for
// another contract is refused.
inline constexpr int kPackageAbi = 1;

template <class... Forms>
void registerPackageForms()
{
    (RegisterFormClass(QString::fromLatin1(Forms::staticMetaObject.className()),
                       []() -> QObject * { return newForm<Forms>(); }),
     ...);
}

template <class... Forms>
void unregisterPackageForms()
{
    (UnRegisterFormClass(QString::fromLatin1(Forms::staticMetaObject.className())), ...);
}

} // namespace core

#define TAXDESK_PACKAGE_FORMS(...)                                                            \
    extern "C" Q_DECL_EXPORT int taxdesk_package_abi() { return core::kPackageAbi; }          \
    extern "C" Q_DECL_EXPORT void taxdesk_package_register() { core::registerPackageForms<__VA_ARGS__>(); } \
    extern "C" Q_DECL_EXPORT void taxdesk_package_unregister() { core::unregisterPackageForms<__VA_ARGS__>(); }

#define TAXDESK_PACKAGE_FINALISE(routine)                                                      \
    extern "C" Q_DECL_EXPORT void taxdesk_package_finalise() { routine(); }
