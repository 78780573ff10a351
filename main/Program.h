// The program from start-up to exit.
#pragma once

#include <functional>

#include "dialogs/UnitFileList.h"
#include "main/QtJobUi.h"
#include "main/UnitVideoDownloadMain.h"

struct TProgramWindows {
  TFormMain& FormMain;
  TFormFileList& FormFileList;
  TQtJobUi& JobUi;
};

// Start-up (application object, main window, hidden file list dialog), the message loop until
// the main window closes, then exit: the process leaves at once with the loop's status,
// without tearing down what running jobs still use. BeforeShow, when given, runs once right
// before the main window is shown (a test build drives the program from there). Main thread.
[[noreturn]] void RunProgram(int Argc, char** Argv,
                             const std::function<void(TProgramWindows&)>& BeforeShow = {});
