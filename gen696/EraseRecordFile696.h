// Empties one record file of the database: its object closed, its data and index files cut to
// nothing in the database's transaction, and the file made anew.
#pragma once

// The file's number (kFileApts ...); true when the record file was made again. A file that
// cannot be cut is named in a message box with the reason ("... - Cannot Empty: ...").
bool EraseRecordFile696(int fileNumber);
