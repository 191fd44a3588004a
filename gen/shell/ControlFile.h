// Control files: sections of keyword=value lines, each describing one operation.
#pragma once

class CGenApp;
class CGenSetupDlg;

enum class ControlFileRead {
    Read,        // the sections are in the table
    Unreadable,  // the file could not be opened or read to its end
    Refused,     // a line holds an unknown keyword, mode or section, or no section ends with GO=
};

// Reads the whole control file into the application's section table. A file that cannot be
// read, or that is refused, leaves no control-file run (messages shown, the refusal naming
// each faulty line).
ControlFileRead ReadControlFile(CGenApp& app, const char* fileName);

// Fills the setup dialog and the filters from the running section; true when the section
// runs without dialogs.
bool ApplyControlSection(CGenApp& app, CGenSetupDlg& dialog);
