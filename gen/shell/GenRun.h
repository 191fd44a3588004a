// What a unit family's operations and hooks reach of the running generator without its
// application and view classes: the database folder, the outcome and image file of the
// operation, what the hooks' application and view hold, the run of a program and its exit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CGenApp;
class CGenDoc;
class CGenView;
class OperationContext;
struct ControlRun;
struct GenModel;
struct GenSettings;

// The database folder of the operation's application ("." without one).
std::string DatabaseFolder(const OperationContext& c);
// The operation failed (its input could not be read): the exit status says so. Nothing without
// an application.
void NoteOperationFailed(const OperationContext& c);
// Closes the open image file as the application does at the end of an operation; false when
// the image it created could not take its name's place (true without an application).
bool CloseImageFile(const OperationContext& c);

// The model, settings, control-file run, operation context and document of the application.
GenModel& ModelOf(CGenApp& app);
const GenModel& ModelOf(const CGenApp& app);
GenSettings& SettingsOf(CGenApp& app);
ControlRun& ControlOf(CGenApp& app);
OperationContext& ContextOf(CGenApp& app);
CGenDoc* DocumentOf(const CGenApp& app);
// The document of the application's view (null without a view).
CGenDoc* ViewDocumentOf(const CGenApp& app);

// The application of a view, its document, and the file name and section of the operation it
// sets up.
CGenApp& AppOf(const CGenView& view);
CGenDoc* DocumentOf(const CGenView& view);
const std::string& OperationFileOf(const CGenView& view);
int OperationSectionOf(const CGenView& view);

// Runs a generator of the model (its operations installed): the program's exit status.
int RunGenerator(GenModel model, int argc, char** argv);

// Exit statuses of the generator programs, and the program's fatal end.

enum GenExitStatus : int {
    kExitOk = 0,          // every operation asked for ran to its end (or nothing was asked)
    kExitFatal = 1,       // a fatal error: program error, database library error, database
                          // folder not made, image or batch file not opened, Abort chosen
    kExitUsage = 2,       // the layer's own options were wrong (--answers without a file ...)
    kExitNotDone = 3,     // the last operation asked for was refused, stopped or aborted, or a
                          // control-file run ended before its last section
    kExitLinesRejected = 4,  // every operation ran to its end, and a batch update rejected lines
};

// Ends the program at once with the status (std::exit unless a handler was set).
[[noreturn]] void GenExit(int status);
// Replaces the end (tests install one that throws). An empty handler restores std::exit.
void SetGenExitHandler(std::function<void(int)> handler);

// "Program error: ..." texts and other internal failures: "*** %s ***" in a message box,
// then the program ends with kExitFatal.
[[noreturn]] void ProgramError(std::string_view text);
