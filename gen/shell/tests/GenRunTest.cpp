// What a family's operations and hooks reach of the running generator without the application
// and view classes: the same things as the application's own members, and fixed answers for an
// operation run without an application.
#include <gtest/gtest.h>

#include <string>

#include "gen/shell/GenRun.h"
#include "gen/testsupport/ShellTestSupport.h"

namespace shelltest {
namespace {

class GenRun : public ShellTest {};

TEST_F(GenRun, AnOperationWithoutAnApplicationStandsAlone) {
    OperationContext context;
    EXPECT_EQ(DatabaseFolder(context), ".");
    NoteOperationFailed(context);  // nothing to note, and no application reached
    EXPECT_TRUE(CloseImageFile(context));
}

TEST_F(GenRun, TheApplicationsPartsAreItsOwn) {
    CGenApp& app = MakeApp();
    OperationContext& context = app.Context();
    ASSERT_EQ(context.app, &app);
    EXPECT_EQ(DatabaseFolder(context), app.GetDbFolder());
    EXPECT_EQ(&ModelOf(app), &app.Model());
    EXPECT_EQ(&SettingsOf(app), &app.Settings());
    EXPECT_EQ(&ControlOf(app), &app.Control());
    EXPECT_EQ(&ContextOf(app), &context);
    EXPECT_EQ(DocumentOf(app), app.Document());
    EXPECT_EQ(ViewDocumentOf(app), View().GetDoc());
    EXPECT_EQ(&AppOf(View()), &app);
    EXPECT_EQ(DocumentOf(View()), View().GetDoc());
    View().fileName = "puget.img";
    View().section = 7;
    EXPECT_EQ(OperationFileOf(View()), "puget.img");
    EXPECT_EQ(OperationSectionOf(View()), 7);

    EXPECT_FALSE(app.OperationNotDone());
    NoteOperationFailed(context);
    EXPECT_EQ(app.ExitInstance(), kExitFatal);
}

}  // namespace
}  // namespace shelltest
