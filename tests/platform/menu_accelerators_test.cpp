// The popup menu's accelerator pass: which character of each label gets the
// "&", on the tray menu's own labels and on the labels that test its rules.

#include "TMenuAccelerators.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using Labels = QList<QString>;

// Tests the accelerator pass at two levels. InsertMenuAccelerators is given plain lists of labels
// and its returned list is compared whole, because the mark one label gets depends on those the
// others hold. Then a real QMenu shows that EnableAutomaticAccelerators applies the pass to the
// actions' texts at each opening.
class MenuAcceleratorsTest : public QObject {
    Q_OBJECT
private slots:
    void passMarksOneFreeCharacterPerItem_data() {
        QTest::addColumn<Labels>("labels");
        QTest::addColumn<Labels>("expected");
        // Ü is outside A-Z, so "Über..." takes B; "Beenden" then finds B taken and moves on to E.
        const Labels trayMarked{"&Pause", "&Next", "&Settings", "Ü&ber...", "B&eenden"};

        QTest::newRow("tray menu at start")
            << Labels{"Pause", "Next", "Settings", "Über...", "Beenden"} << trayMarked;
        // Marked labels come back unchanged, so reopening a menu neither shifts the marks nor adds
        // a second one.
        QTest::newRow("tray menu opened again") << trayMarked << trayMarked;
        QTest::newRow("Play in place of Pause")
            << Labels{"Play", "&Next", "&Settings", "Ü&ber...", "B&eenden"}
            << Labels{"&Play", "&Next", "&Settings", "Ü&ber...", "B&eenden"};
        // "Bass" holds B although it comes later, so "Beenden" has to take E.
        QTest::newRow("kept accelerators are reserved before new ones")
            << Labels{"Beenden", "&Bass"} << Labels{"B&eenden", "&Bass"};
        QTest::newRow("an accelerator that clashes is moved")
            << Labels{"&Pause", "&Play"} << Labels{"&Pause", "P&lay"};
        QTest::newRow("clash compares upper-cased")
            << Labels{"&pause", "&Pause"} << Labels{"&pause", "P&ause"};
        // "Ä&ö" loses its mark and gets none in return, as it has no letter or digit that
        // qualifies.
        QTest::newRow("an accelerator outside A-Z and digits is moved")
            << Labels{"&Über...", "Ä&ö"} << Labels{"Ü&ber...", "Äö"};
        QTest::newRow("digits count, lower case counts")
            << Labels{"2 Spieler", "zwei"} << Labels{"&2 Spieler", "&zwei"};
        QTest::newRow("no letter or digit stays unmarked")
            << Labels{"...", "", "ÄÖÜ", "-+-"} << Labels{"...", "", "ÄÖÜ", "-+-"};
        // The first two labels use up A and B, leaving the third nothing.
        QTest::newRow("every letter taken stays unmarked")
            << Labels{"ab", "ba", "ab"} << Labels{"&ab", "&ba", "ab"};
        // The pair is skipped as a unit and kept. In "R&&B" the R already belongs to "Rock", so B
        // is marked and its "&" follows the pair, giving three in a row.
        QTest::newRow("&& is a literal ampersand")
            << Labels{"&&A", "Rock && Roll", "R&&B"} << Labels{"&&&A", "&Rock && Roll", "R&&&B"};
        QTest::newRow("a lone & at the end is no accelerator") << Labels{"Q&"} << Labels{"&Q&"};
    }
    void passMarksOneFreeCharacterPerItem() {
        QFETCH(Labels, labels);
        QFETCH(Labels, expected);
        QCOMPARE(InsertMenuAccelerators(labels), expected);
    }

    void menuRunsThePassEachTimeItOpens() {
        QMenu menu;
        QAction* play = menu.addAction("Pause");
        menu.addSeparator();
        QAction* next = menu.addAction("Next");
        EnableAutomaticAccelerators(menu);
        QCOMPARE(play->text(), QStringLiteral("Pause")); // nothing before the first open

        // popup() returns at once, where exec() would block until the menu closes.
        menu.popup(QPoint(0, 0));
        QCOMPARE(play->text(), QStringLiteral("&Pause"));
        QCOMPARE(next->text(), QStringLiteral("&Next"));
        menu.hide();

        // setText replaces the whole text and with it the mark, so only a new pass at the next
        // opening can restore one.
        play->setText("Play");
        menu.popup(QPoint(0, 0));
        QCOMPARE(play->text(), QStringLiteral("&Play"));
        menu.hide();
    }
};

QTEST_MAIN(MenuAcceleratorsTest)
#include "menu_accelerators_test.moc"
