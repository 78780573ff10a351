// The service's command line.
#pragma once

#include <string>

struct TCommandLine {
  std::string Listen = "127.0.0.1";
  int Port = 8642;  // 0: any free port, reported on stderr
  std::string CaFile;
  int Threads = 64;  // requests served side by side; each relay holds one while it streams
  bool Help = false;
};

// Reads Argv[1..]: --listen ADDR, --port N, --ca-file FILE, --threads N, --help; each value
// also as --flag=value. False with Error naming the fault for anything else.
bool ParseCommandLine(int Argc, const char* const* Argv, TCommandLine& Out, std::string& Error);

// What --help prints.
std::string UsageText();
