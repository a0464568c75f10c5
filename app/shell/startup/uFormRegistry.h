#pragma once
// The registry of page classes: every form that the main window can open by
// the class name of a menu row registers a factory under that name when the
// program starts. The main window creates pages only through it.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

using TFormFactory = std::function<QWidget*()>;

// Registers (or replaces) the factory of a class name.
void RegisterFormClass(const QString& className, TFormFactory factory);
template <class T>
void RegisterFormClass(const QString& className)
{
    RegisterFormClass(className, [] { return static_cast<QWidget*>(new T()); });
}
void UnregisterFormClass(const QString& className);
bool IsFormClassRegistered(const QString& className);
QStringList RegisteredFormClasses();

// A new form of the registered class, without parent; nullptr when the name
// is not registered. A factory that throws propagates its exception.
QWidget* CreateRegisteredForm(const QString& className);

// The class names that the program's menu may name: the pages of every
// subsystem (registered by their libraries as they are built).
const QStringList& PageClassNames();

// Registers the pages of this library (home page, shortcut dialog, welcome
// slideshow).
void RegisterShellForms();
