// A widget given a role is read with that role, whether or not its interface
// was made before, and its press action runs only while it is shown.

#include "AccessibleRole.h"

#include <QAccessibleInterface>
#include <QLabel>
#include <QTest>
#include <QWidget>

// Every test puts a child widget into a window, gives it a role through SetAccessibleRole and
// reads the result back from QAccessible::queryAccessibleInterface, the route an assistive
// client's reads take. The first test varies whether an interface already existed when the role
// was set. The other two look at the action interface, with a press callback and without one.
class AccessibleRoleTest : public QObject {
    Q_OBJECT
private slots:
    void theRoleIsReadAndAnInterfaceMadeBeforeIsReplaced_data() {
        QTest::addColumn<bool>("askedBefore");
        QTest::newRow("not asked before") << false;
        QTest::newRow("asked before") << true;
    }
    void theRoleIsReadAndAnInterfaceMadeBeforeIsReplaced() {
        QFETCH(bool, askedBefore);
        QWidget window;
        auto* label = new QLabel(QStringLiteral("MIT License"), &window);
        // Qt caches one interface per object, so this query leaves a StaticText one behind.
        // SetAccessibleRole has to displace it, or the query further down would still answer
        // StaticText. In the other row that later query is the label's first.
        if (askedBefore)
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::StaticText);
        label->setAccessibleDescription(QStringLiteral("https://opensource.org/license/mit/"));
        SetAccessibleRole(label, QAccessible::Link);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(read->role(), QAccessible::Link);
        QCOMPARE(read->text(QAccessible::Description),
                 QStringLiteral("https://opensource.org/license/mit/"));
        // The window finds it among its children as the same interface.
        QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(&window);
        // indexOfChild gives -1 for an interface that is not among the children, so the comparison
        // also fails if the window still holds the replaced one.
        QCOMPARE(parent->child(parent->indexOfChild(read)), read);
    }

    void pressWorksOnlyWhileShown() {
        QWidget window;
        auto* button = new QWidget(&window);
        button->setAccessibleName(QStringLiteral("Beenden"));
        int pressed = 0;
        SetAccessibleRole(button, QAccessible::PushButton, [&pressed] { ++pressed; });
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(read->role(), QAccessible::PushButton);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Beenden"));
        QAccessibleActionInterface* actions = read->actionInterface();
        QVERIFY(actions);

        // An explicit hide is needed: showing the window would otherwise show the child with it.
        button->hide();
        window.show();
        QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Callers may invoke an action that is not listed, so leaving the name out is not enough
        // and the call itself must do nothing.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pressed, 0);

        button->show();
        // The same interface pointer is asked again, so the list of names has to follow the
        // widget's current visibility.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pressed, 1);
    }

    void aWidgetWithoutPressHasNoPressAction() {
        QWidget window;
        auto* figure = new QWidget(&window);
        SetAccessibleRole(figure, QAccessible::Graphic);
        // With the window shown, a missing press action can only come from the missing callback,
        // not from the widget being hidden.
        window.show();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(figure);
        QCOMPARE(read->role(), QAccessible::Graphic);
        QVERIFY(!read->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
};

QTEST_MAIN(AccessibleRoleTest)
#include "accessible_role_test.moc"
