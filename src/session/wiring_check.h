// vane --check CHAIN: the sysop's check of how VANE is wired into a board.
//
// Run in the directory from which the host starts VANE, with the path of
// a chain file, it reads every file a run would read, through the readers
// the run uses, and writes nothing: no caller is served, no file is
// created, the sysop log is not touched. It reports, file by file, the
// path as resolved, whether it was found and what VANE made of it; then
// the menu items a caller would be offered and why the others are not;
// then warnings a sysop can act on. The last line says whether VANE can
// run, and if not, why.
#pragma once

namespace vane {

// The check of the chain file `chain_path`, reported on standard output
// (coloured only when that is a terminal). Returns 0 when VANE can run
// with it, 1 when it cannot.
int check_wiring(const char* chain_path);

}  // namespace vane
