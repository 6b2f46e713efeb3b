/*
 * Holds the one shared signal source, built on first use.
 */
#include "MusicReports.h"

MusicReports& MusicReports::Instance() {
    static MusicReports reports;
    return reports;
}
