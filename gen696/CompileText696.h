// What the SUA, airway and approach compilers of the 696 family share: the source read one record
// block at a time with line numbers, the report of an error, the closing lines and their
// installation as a compile mode of the model.
#pragma once

#include <functional>
#include <string>

#include "gen/api/Model.h"
#include "gen/api/Result.h"

class CompileSession;
class OperationContext;

// Reads the lines of one block into `dispatch` (the prepared line, leading blanks kept): the
// current line and those after it, until the input ends, a line fails (its failure given back),
// or a line that begins with `startWord` follows a line that did. The failing line is named in
// the session as "Line %d: %s". *ended tells whether the input has ended.
GenResult ReadTextBlock696(OperationContext& c, CompileSession& s, int* lineNumber, const char* startWord,
                           const std::function<GenResult(const std::string& line)>& dispatch, bool* ended);

// Reports the compilation's error as Tessily's compilers do ("********** Error: %s ***********",
// the offending line before it, the explanation after it; the framework's compilers say "Fatal
// Error").
void CompileErrorText696(OperationContext& c);

// Reports the session's error (and `explanation` under it when not empty) and ends the operation.
bool FailTextCompile696(OperationContext& c, const char* explanation);

// "Compilation Complete" between two empty lines; the operation ends.
bool FinishTextCompile696(OperationContext& c);

// Makes `driver` the compile mode `mode` of the model, offered as `comboText`.
void InstallTextCompiler696(GenModel& model, int mode, const char* comboText, ModeDriver driver);
