#include "uSettings.h"

#include "Catalogue.h"
#include "SharedState.h"

#include <QListWidget>
#include <stdexcept>

TForm1::TForm1() {
    Form1 = this;
    setWindowTitle(QStringLiteral("Einstellungen"));
    resize(407, 491);

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(130, 59, 200, 110);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->addItems(Catalogue::Titles());
}

void TForm1::SelectTrack(int track) { ListBox1->setCurrentRow(track - 1); }

QString TForm1::TrackTitle(int track) const {
    const QListWidgetItem* item = ListBox1->item(track - 1);
    if (!item)
        throw std::out_of_range(
            QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(track - 1).toStdString());
    return item->text();
}
