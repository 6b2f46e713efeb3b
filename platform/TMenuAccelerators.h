#pragma once
// Automatic accelerator characters for a popup menu, as the menu inserts them
// each time it opens.
//
// An accelerator is the character after a single "&"; "&&" is a literal
// ampersand. Only characters whose upper-case form is a digit or a letter A to
// Z can be accelerators, and no two items share one (compared upper-cased).
// The pass works in two rounds over the items in menu order:
// 1. an item keeps the accelerator it already has if it is such a character and
//    no earlier item kept the same one; any other "&" marker is removed;
// 2. every item left without one gets "&" before the first character of its
//    label that can be an accelerator and is not yet taken; an item with no
//    such character stays without.
// So {"Pause", "Next", "Settings", "Über...", "Beenden"} becomes
// {"&Pause", "&Next", "&Settings", "Ü&ber...", "B&eenden"}.

#include <QList>
#include <QString>

class QMenu;

QList<QString> InsertMenuAccelerators(const QList<QString>& labels);

// Runs the pass over the menu's items (separators excepted) now.
void InsertMenuAccelerators(QMenu& menu);
// Runs the pass every time the menu is about to open, on the screen or over a
// desktop's D-Bus menu.
void EnableAutomaticAccelerators(QMenu& menu);
