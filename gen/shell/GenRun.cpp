/*
 * Gives code outside the application and view classes their state through free accessors, with
 * fallbacks for a context without an application. It runs a generator by building the application
 * from the model and calling its Main.
 */
#include "gen/shell/GenRun.h"

#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenView.h"

// Without an application the folder is "." and closing an image counts as success.
std::string DatabaseFolder(const OperationContext& c) { return c.app ? c.app->GetDbFolder() : std::string("."); }

void NoteOperationFailed(const OperationContext& c) {
    if (c.app) c.app->NoteOperationFailed();
}

bool CloseImageFile(const OperationContext& c) { return c.app ? c.app->CloseImageFile() : true; }

GenModel& ModelOf(CGenApp& app) { return app.Model(); }
const GenModel& ModelOf(const CGenApp& app) { return app.Model(); }
GenSettings& SettingsOf(CGenApp& app) { return app.Settings(); }
ControlRun& ControlOf(CGenApp& app) { return app.Control(); }
OperationContext& ContextOf(CGenApp& app) { return app.Context(); }
CGenDoc* DocumentOf(const CGenApp& app) { return app.Document(); }
CGenDoc* ViewDocumentOf(const CGenApp& app) { return app.GenView() ? app.GenView()->GetDoc() : nullptr; }

CGenApp& AppOf(const CGenView& view) { return view.App(); }
CGenDoc* DocumentOf(const CGenView& view) { return view.GetDoc(); }
const std::string& OperationFileOf(const CGenView& view) { return view.fileName; }
int OperationSectionOf(const CGenView& view) { return view.section; }

int RunGenerator(GenModel model, int argc, char** argv) {
    CGenApp app(std::move(model));
    return app.Main(argc, argv);
}
