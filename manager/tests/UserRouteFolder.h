// The manager's database folder (ManagerTestFolder) with its user waypoint and route files
// open for the test.
#pragma once

#include <gtest/gtest.h>

#include "manager/KestraneDatabase.h"
#include "manager/tests/ManagerTestFolder.h"

class UserRouteFolder : public ManagerTestFolder {
protected:
    void SetUp() override {
        ManagerTestFolder::SetUp();
        ASSERT_EQ(Usr().Open(), 0);
        ASSERT_EQ(Rte().Open(), 0);
    }
    void TearDown() override {
        Usr().Close();
        Rte().Close();
        ManagerTestFolder::TearDown();
    }
    static dfUSR& Usr() { return *KestraneDb().usr; }
    static dfRTE& Rte() { return *KestraneDb().rte; }
};
