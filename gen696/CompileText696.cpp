/*
 * Shared helpers for the 696-family text compilers. A block reader numbers each line and passes it
 * to a handler. Error and completion reports end the operation, and compile modes are installed so
 * that their session closes when that mode is stopped.
 */
#include "gen696/CompileText696.h"

#include "common/CLocale.h"
#include "gen/api/Compile.h"
#include "gen/api/Model.h"

GenResult ReadTextBlock696(OperationContext& c, CompileSession& s, int* lineNumber, const char* startWord,
                           const std::function<GenResult(const std::string& line)>& dispatch, bool* ended) {
    *ended = false;
    bool started = false;
    while (s.haveLine) {
        ++*lineNumber;
        std::string text = s.raw;
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        s.recordStart = StringFormatC("Line %d: %s", *lineNumber, text.c_str());
        if (ReadCompileLine(c)) {
            // Once a line beginning with startWord has been handled, the next raw line beginning
            // with it ends the block and stays current for the next call.
            started = started || StartsWith(s.line.c_str(), startWord);
            if (GenResult r = dispatch(s.line); !r) return r;
        }
        if (!ReadSourceLine(s)) break;
        if (started && StartsWith(s.raw.c_str(), startWord)) return GenResult::Ok();
    }
    *ended = true;
    return GenResult::Ok();
}

void CompileErrorText696(OperationContext& c) {
    Session(c).errorFrame = kErrorFrame;
    CompileErrorText(c);
}

bool FailTextCompile696(OperationContext& c, const char* explanation) {
    CompileSession& s = Session(c);
    // The explanation becomes the session detail only when none is set; otherwise it follows the
    // error report as its own line.
    const bool explained = s.detail.empty() && *explanation;
    if (explained) s.detail = explanation;
    CompileErrorText696(c);
    if (!explained && *explanation) c.AddLine(explanation);
    return EndCompileOperation(c);
}

bool FinishTextCompile696(OperationContext& c) {
    CommitCompileChanges(c);
    c.AddLine("");
    c.AddLine("Compilation Complete");
    c.AddLine("");
    return EndCompileOperation(c);
}

void InstallTextCompiler696(GenModel& model, int mode, const char* comboText, ModeDriver driver) {
    model.drivers[mode] = std::move(driver);
    model.openers[mode] = OpenCompileSource;
    model.compileModes.push_back({mode, comboText});
    // Chains onto the earlier stop hook, so that modes installed before keep their own cleanup.
    model.onStop = [previous = model.onStop, mode](OperationContext& context, int stopped) {
        if (previous) previous(context, stopped);
        if (stopped == mode) EndCompileSession(context);
    };
}
