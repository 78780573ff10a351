// Stand-ins for the windows a transfer reports to, and a scratch directory, for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/TestFiles.h"  // TTempDir
#include "transfer/UnitDownload.h"

// One thing that reached the windows, in order: a cell change or a message.
struct TUiEvent {
  enum TKind { kCell, kMessage } Kind;
  int Index;         // the cell, or the message number
  std::string Text;  // the cell's text, or the record's LogText when sent
  bool operator==(const TUiEvent&) const = default;
};

// A queue row and a main window that only write down what they are asked, into one list.
class TRecordingUi : public TQueueRow, public TOwnerWindow {
 public:
  void SetSubItem(int Index, const std::string& Text) override {
    Events.push_back({TUiEvent::kCell, Index, Text});
  }
  void SendMessage(unsigned Msg, TDownloadRecord* Record) override {
    Events.push_back({TUiEvent::kMessage, static_cast<int>(Msg), Record->LogText});
  }
  // The texts given to one cell, in order.
  std::vector<std::string> Cell(int Index) const;

  std::vector<TUiEvent> Events;
};

std::string ReadFile(const std::string& Path);
bool FileExists(const std::string& Path);
void WriteFile(const std::string& Path, const std::string& Bytes);

// "HTTP/1.1 <Status>" with the given header lines (each ended here) and the blank line.
std::string Response(const std::string& Status, const std::vector<std::string>& Lines = {});
