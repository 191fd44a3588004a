/*
 * Keeps one settings object, made on first use, and sets the database kind by voting over the
 * first kKindSample airports by number; an unopenable file votes zero.
 */
#include "manager/ManagerSettings.h"

#include "manager/KestraneDatabase.h"

ManagerSettings& Manager() {
    static ManagerSettings settings;
    return settings;
}

void DecideDatabaseKind() {
    dfAPTS& apts = *KestraneDb().apts;
    int vote = 0;
    if (apts.Open() == 0) {
        apts.SelectIndex("asno");
        (void)apts.Rewind();
        for (int n = 0; n < kKindSample && apts.Next(1) == 0; ++n) vote += apts.a212025 == -1 ? -1 : 1;
        apts.Close();
    }
    Manager().kindVote = vote;
}
