#pragma once
// The process-wide class registry of form classes (filled by module packages
// when they are loaded) and the components owned by the application (the live
// forms, found by instance name). Both look names up without regard to case.

#include "corekit_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

namespace core {

class TFrm_Sds_Base;

class COREKIT_EXPORT FormRegistry {
public:
    using Factory = std::function<QObject *()>;

    static FormRegistry &instance();

    // Registers a class for the package being loaded (see setLoadingPackage).
    void registerClass(const QString &className, Factory factory);
    void unregisterClass(const QString &className);
    // Drops every class a package registered (when it forgot to unregister).
    void unregisterPackage(const QString &package);
    bool isRegistered(const QString &className) const;
    QString owner(const QString &className) const;
    QStringList classNames() const;
    // A new instance of the class, or nullptr when it is not registered.
    QObject *create(const QString &className) const;

    void setLoadingPackage(const QString &package) { m_loading = package; }

    // Components owned by the application.
    void addComponent(QObject *component);
    QObject *findComponent(const QString &name) const;
    QList<QObject *> components() const;

private:
    struct Entry {
        QString name;
        QString package;
        Factory factory;
    };
    int indexOf(const QString &className) const;
    QList<Entry> m_classes;
    mutable QList<QPointer<QObject>> m_components;
    QString m_loading;
};

// Registers a class in the registry (the entry points of a package call it).
COREKIT_EXPORT void RegisterFormClass(const QString &className, FormRegistry::Factory factory);
COREKIT_EXPORT void UnRegisterFormClass(const QString &className);

// The application's component of that name (a form, the progress window, …); nullptr when none.
COREKIT_EXPORT QObject *FindAppComponent(const QString &name);
// The application's form of that name, for calling its hooks; nullptr when none.
COREKIT_EXPORT TFrm_Sds_Base *FindAppForm(const QString &name);
// Makes a component findable by name until it is destroyed.
COREKIT_EXPORT void AddAppComponent(QObject *component);

} // namespace core
