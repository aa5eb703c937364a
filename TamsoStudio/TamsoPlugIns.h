// TamsoPlugIns: which processor libraries the editor opens at start-up.
//
// Every "<Name>.bundle" folder directly inside the PlugIns folder, in name
// order, names one library: "<Name>.bundle/Contents/MacOS/<Name>", taken
// when it is a regular file. Anything else (stray files, an empty MacOS
// folder, a bundle whose executable has another name) is skipped. The
// folder is always the application's own, never one the environment names.
//
// Threads: the editing thread (the roster is its).
#pragma once

#include <string>
#include <vector>

// Full paths of the executables, in the order they are to be opened; empty
// when the folder is missing.
std::vector<std::string> TamsoPlugInExecutables(const std::string& plugInsFolder);

// Opens every executable of "<bundlePath>/Contents/PlugIns" through the
// global roster (Zel::MainSystem()), in that order; the count opened. One
// that fails to open is traced by the roster and skipped.
int TamsoOpenPlugIns(const std::string& bundlePath);

// The bundle root of the application whose program is
// "<bundle root>/Contents/MacOS/<program>": the program's folder, two
// levels up.
std::string TamsoBundlePathOfProgram(const std::string& programPath);
