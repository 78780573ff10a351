/*
 * Turns the program arguments into a TCommandLine, starting from its defaults and overwriting one
 * field per recognised option, so a repeated option keeps its last value. It also supplies the
 * text printed for --help.
 */
#include "resolver/CommandLine.h"

#include <charconv>
#include <string_view>

namespace {

bool ParseInt(std::string_view Text, int Min, int Max, int& Out) {
  int Value = 0;
  // from_chars accepts no '+' and no leading space, and the End check refuses trailing characters,
  // so '80x', '+80' and an empty value fail. Out is written only on success.
  auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Ec != std::errc() || End != Text.data() + Text.size() || Value < Min || Value > Max)
    return false;
  Out = Value;
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: velmora-resolver [--listen ADDR] [--port N] [--ca-file FILE] [--threads N]\n"
         "\n"
         "Finds the video files behind a web page for Velmora and relays https files to it.\n"
         "\n"
         "  --listen ADDR   address to listen on (default 127.0.0.1)\n"
         "  --port N        port to listen on (default 8642; 0 picks a free one)\n"
         "  --ca-file FILE  also trust the certificates in FILE (PEM) for https\n"
         "  --threads N     requests served side by side (default 64)\n"
         "  --help          show this text\n"
         "\n"
         "GET /parse.php?flag=&format=&kw=PAGE  the files behind PAGE, in Velmora's markup\n"
         "GET /relay/TOKEN/NAME                 an https file handed out by /parse.php\n"
         "GET /                                 a page to try it by hand\n";
}

bool ParseCommandLine(int Argc, const char* const* Argv, TCommandLine& Out, std::string& Error) {
  for (int I = 1; I < Argc; ++I) {
    std::string_view Arg = Argv[I];
    // Help is only recorded and parsing goes on, so a bad argument after it still yields an error.
    if (Arg == "--help" || Arg == "-h") {
      Out.Help = true;
      continue;
    }
    std::string_view Name = Arg, Value;
    bool Inline = false;
    // Only arguments starting with '--' are split at their first '='. '--port=0' gives name
    // '--port' and value '0', while '-x=1' stays whole and is rejected as unknown.
    if (size_t Eq = Arg.find('='); Arg.rfind("--", 0) == 0 && Eq != std::string_view::npos) {
      Name = Arg.substr(0, Eq);
      Value = Arg.substr(Eq + 1);
      Inline = true;
    }
    if (Name != "--listen" && Name != "--port" && Name != "--ca-file" && Name != "--threads") {
      Error = "unknown argument: " + std::string(Arg);
      return false;
    }
    // Without '=', the next argument is taken as the value even when it looks like an option, as
    // in '--listen --port'.
    if (!Inline) {
      if (I + 1 >= Argc) {
        Error = std::string(Name) + " needs a value";
        return false;
      }
      Value = Argv[++I];
    }
    bool Ok = true;
    // The comma operator both sets Ok and stores the text, so an empty address or CA file is
    // stored and then reported as a bad value.
    if (Name == "--listen") Ok = !Value.empty(), Out.Listen = Value;
    if (Name == "--ca-file") Ok = !Value.empty(), Out.CaFile = Value;
    // Port 0 is allowed and asks for a free port; threads must lie between 1 and 1024.
    if (Name == "--port") Ok = ParseInt(Value, 0, 65535, Out.Port);
    if (Name == "--threads") Ok = ParseInt(Value, 1, 1024, Out.Threads);
    if (!Ok) {
      Error = "bad value for " + std::string(Name) + ": " + std::string(Value);
      return false;
    }
  }
  return true;
}
