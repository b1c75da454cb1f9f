#include "formregistry.h"

#include "baseform.h"

namespace core {

FormRegistry &FormRegistry::instance()
{
    static FormRegistry *registry = new FormRegistry;   // lives until the process ends
    return *registry;
}

int FormRegistry::indexOf(const QString &className) const
{
    for (int i = 0; i < m_classes.size(); ++i)
        if (m_classes[i].name.compare(className, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void FormRegistry::registerClass(const QString &className, Factory factory)
{
    const int i = indexOf(className);
    if (i >= 0) {
        m_classes[i].factory = std::move(factory);
        m_classes[i].package = m_loading;
        return;
    }
    m_classes.append({className, m_loading, std::move(factory)});
}

void FormRegistry::unregisterClass(const QString &className)
{
    const int i = indexOf(className);
    if (i >= 0)
        m_classes.removeAt(i);
}

void FormRegistry::unregisterPackage(const QString &package)
{
    for (int i = m_classes.size() - 1; i >= 0; --i)
        if (!package.isEmpty() && m_classes[i].package.compare(package, Qt::CaseInsensitive) == 0)
            m_classes.removeAt(i);
}

bool FormRegistry::isRegistered(const QString &className) const
{
    return indexOf(className) >= 0;
}

QString FormRegistry::owner(const QString &className) const
{
    const int i = indexOf(className);
    return i < 0 ? QString() : m_classes[i].package;
}

QStringList FormRegistry::classNames() const
{
    QStringList out;
    for (const Entry &e : m_classes)
        out << e.name;
    return out;
}

QObject *FormRegistry::create(const QString &className) const
{
    const int i = indexOf(className);
    if (i < 0)
        return nullptr;
    return m_classes[i].factory();
}

void FormRegistry::addComponent(QObject *component)
{
    if (!component)
        return;
    for (const QPointer<QObject> &p : std::as_const(m_components))
        if (p == component)
            return;
    m_components.append(component);
}

QObject *FormRegistry::findComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    m_components.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
    for (const QPointer<QObject> &p : std::as_const(m_components))
        if (p->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return p.data();
    return nullptr;
}

QList<QObject *> FormRegistry::components() const
{
    m_components.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
    QList<QObject *> out;
    for (const QPointer<QObject> &p : std::as_const(m_components))
        out << p.data();
    return out;
}

void RegisterFormClass(const QString &className, FormRegistry::Factory factory)
{
    FormRegistry::instance().registerClass(className, std::move(factory));
}

void UnRegisterFormClass(const QString &className)
{
    FormRegistry::instance().unregisterClass(className);
}

QObject *FindAppComponent(const QString &name)
{
    return FormRegistry::instance().findComponent(name);
}

TFrm_Sds_Base *FindAppForm(const QString &name)
{
    return qobject_cast<TFrm_Sds_Base *>(FindAppComponent(name));
}

void AddAppComponent(QObject *component)
{
    FormRegistry::instance().addComponent(component);
}

} // namespace core
