// Pellamor: a dancing figure on the desktop, with music.

#include "Lifecycle.h"

int main(int argc, char** argv) {
    return RunPellamor(argc, argv);
}
