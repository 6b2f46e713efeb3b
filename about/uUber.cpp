#include "uUber.h"

#include "SharedState.h"

TForm3::TForm3() {
    Form3 = this;
    setWindowTitle(QStringLiteral("Über.."));
    resize(367, 533);
}
