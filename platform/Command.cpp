/*
 * Turns a key and its modifiers into display text, and maps standard command ids to their prompt
 * text. CommandTable keeps one Command per id in a map. CommandTarget runs a command's handler by
 * id and asks its update callback for its enabled and checked state.
 */
#include "platform/Command.h"

namespace platform {

// Modifiers come first in the fixed order Ctrl, Shift, Alt. For example, Ctrl and Shift with
// kKeyF1 + 4 give "Ctrl+Shift+F5".
std::string KeyName(const Key& key) {
    std::string name;
    if (key.ctrl) name += "Ctrl+";
    if (key.shift) name += "Shift+";
    if (key.alt) name += "Alt+";
    switch (key.code) {
    case kKeyBackspace: return name + "Backspace";
    case kKeyTab: return name + "Tab";
    case kKeyReturn: return name + "Enter";
    case kKeyEscape: return name + "Esc";
    case kKeySpace: return name + "Space";
    case kKeyPageUp: return name + "PgUp";
    case kKeyPageDown: return name + "PgDn";
    case kKeyEnd: return name + "End";
    case kKeyHome: return name + "Home";
    case kKeyLeft: return name + "Left";
    case kKeyUp: return name + "Up";
    case kKeyRight: return name + "Right";
    case kKeyDown: return name + "Down";
    case kKeyInsert: return name + "Ins";
    case kKeyDelete: return name + "Del";
    default: break;
    }
    if (key.code >= kKeyF1 && key.code < kKeyF1 + 12) return name + "F" + std::to_string(key.code - kKeyF1 + 1);
    // Printable ASCII other than space is shown as its own character, so Ctrl with code 0x41 gives
    // "Ctrl+A"; any other code becomes "#" and its decimal value.
    if (key.code > 0x20 && key.code < 0x7F) return name + static_cast<char>(key.code);
    return name + "#" + std::to_string(key.code);
}

// Each prompt has a description, a newline, then a short name. The map is built once on the first
// call, so a returned pointer stays valid; an unknown id gives null.
const std::string* StandardPrompt(unsigned id) {
    static const std::map<unsigned, std::string> prompts = {
        {kCmdFileOpen, "Open a file\nOpen"},
        {kCmdFileClose, "Close this window\nClose"},
        {kCmdFileSave, "Save the lines in their file\nSave"},
        {kCmdFileSaveAs, "Save the lines in a file of your choice\nSave As"},
        {kCmdFilePrintSetup, "Choose the printer and the page's orientation\nPrint Setup"},
        {kCmdFilePrint, "Print the lines of the window\nPrint"},
        {kCmdFilePrintPreview, "Show the pages as they will be printed\nPrint Preview"},
        {kCmdEditCopy, "Copy the selected lines to the clipboard\nCopy"},
        {kCmdAppAbout, "Show the program's name and version\nAbout"},
        {kCmdAppExit, "Quit the program\nExit"},
        {kCmdWindowNew, "Open another window for the active document\nNew Window"},
        {kCmdWindowArrange, "Line up the minimised windows along the bottom\nArrange Icons"},
        {kCmdWindowCascade, "Arrange the windows so that they overlap\nCascade"},
        {kCmdWindowTile, "Arrange the windows side by side\nTile"},
        {kCmdViewToolbar, "Show or hide the toolbar\nToolbar"},
        {kCmdViewStatusBar, "Show or hide the status bar\nStatus Bar"},
    };
    auto it = prompts.find(id);
    return it == prompts.end() ? nullptr : &it->second;
}

// An entry with the same id is replaced whole. The returned reference into the std::map stays
// valid across later insertions.
Command& CommandTable::Add(Command command) {
    unsigned id = command.id;
    Command& slot = commands_[id];
    slot = std::move(command);
    return slot;
}

// A re-registered id keeps its text and keys and gets the new handler and update; a new id starts
// with empty text and keys.
Command& CommandTable::Add(unsigned id, std::function<void()> handler,
                           std::function<void(CommandState&)> update) {
    Command command;
    command.id = id;
    if (const Command* old = Find(id)) {
        command.text = old->text;
        command.keys = old->keys;
    }
    command.handler = std::move(handler);
    command.update = std::move(update);
    return Add(std::move(command));
}

const Command* CommandTable::Find(unsigned id) const {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : &it->second;
}

Command* CommandTable::Find(unsigned id) {
    auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : &it->second;
}

// The scan runs in ascending id order, so when two commands share a key, the lowest id wins.
const Command* CommandTable::FindKey(const Key& key) const {
    for (const auto& [id, command] : commands_) {
        for (const Key& k : command.keys) {
            if (k == key) return &command;
        }
    }
    return nullptr;
}

bool CommandTarget::ExecuteCommand(unsigned id) {
    const Command* command = commands_.Find(id);
    if (!command || !command->handler) return false;
    // Copy: the handler may replace its own table entry.
    auto handler = command->handler;
    handler();
    return true;
}

// An entry with a handler but no update reports enabled and unchecked; one with neither counts as
// unknown.
bool CommandTarget::QueryCommand(CommandState& state) const {
    const Command* command = commands_.Find(state.id);
    if (!command || (!command->handler && !command->update)) return false;
    state.enabled = true;
    state.checked = false;
    if (command->update) command->update(state);
    return true;
}

}  // namespace platform
