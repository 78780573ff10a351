/*
 * Helpers behind the transfer tests. TRecordingUi::Cell filters the recorded window events down to
 * the texts given to one cell. Small free functions read, test for and write whole files in binary
 * mode. Response builds a raw HTTP response head for the scripted server to send.
 */
#include "tests/TransferFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::vector<std::string> TRecordingUi::Cell(int Index) const {
  std::vector<std::string> Texts;
  for (const TUiEvent& Event : Events) {
    if (Event.Kind == TUiEvent::kCell && Event.Index == Index) Texts.push_back(Event.Text);
  }
  return Texts;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

bool FileExists(const std::string& Path) {
  return std::filesystem::exists(Path);
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

std::string Response(const std::string& Status, const std::vector<std::string>& Lines) {
  std::string Text = "HTTP/1.1 " + Status + "\r\n";
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  return Text + "\r\n";
}
