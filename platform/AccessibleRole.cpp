#include "AccessibleRole.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace {

struct Reading {
    QAccessible::Role role;
    std::function<void()> press;
};

QHash<QObject*, Reading>& readings() {
    static QHash<QObject*, Reading> byWidget;
    return byWidget;
}

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, const Reading& reading)
        : QAccessibleWidget(widget, reading.role), press_(reading.press) {}

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (canPress())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && canPress())
            press_();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    // A hidden button cannot be pressed, by a screen reader either.
    bool canPress() const { return press_ && widget()->isVisible(); }

    std::function<void()> press_;
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object) {
    const auto found = readings().constFind(object);
    if (found == readings().constEnd())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), *found);
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press) {
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    (void)installed;
    readings().insert(widget, Reading{role, std::move(press)});
    QObject::connect(widget, &QObject::destroyed, [](QObject* gone) { readings().remove(gone); });
    // With a screen reader already listening, Qt made the widget's interface
    // when the widget was made: that one goes, and the next one asked for is ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<RoleAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
