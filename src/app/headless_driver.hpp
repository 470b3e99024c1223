#pragma once

// The headless command driver (`tavrel-ipc`): the same start-up (the setup hook without a window),
// the same invoke handler, gates and command bodies as the desktop application, with JSON lines on
// standard input and output:
//
//   {"id":ID,"cmd":"name","args":JSON}    -> {"id":ID,"ok":RESULT} or {"id":ID,"err":ERROR_VALUE}
//   {"id":ID,"cmd":"name","raw":"BASE64"} -> the same, with a raw byte body
//   {"id":ID,"dialog":[PATH or null,...]} -> {"id":ID,"ok":null}: answers of the next file dialogs
//   {"id":ID,"opened":true}               -> {"id":ID,"ok":[PATH,...]}: files opened since last asked
//
// Each line is dispatched when read; answers are written when ready and carry the line's id.
// Standard input is read in blocks but never ahead of the current line (a pipe is looked at through
// tee(2) before it is read, a file through pread(2)), so a restart
// (re-execution in place) loses nothing. At end of input the driver waits for the outstanding
// answers and exits 0. A start-up failure writes one line on standard error and exits 101.

#include <functional>

namespace tavrel::invoke {
class CommandTable;
}

namespace tavrel::invoke {
class AppContext;
}  // namespace tavrel::invoke

namespace tavrel::app {

// Runs the driver until the end of standard input; returns the process exit status. `table`
// defaults to the application's full command table; `after_setup` (tests) runs once the setup hook
// has succeeded, before the first line is read.
int run_headless_driver(int argc, char** argv, const invoke::CommandTable* table = nullptr,
                        const std::function<void(invoke::AppContext&)>& after_setup = nullptr);

}  // namespace tavrel::app
