#include "main/Program.h"

#include <cstdio>
#include <cstdlib>

#include "job/UnitDownloadJob.h"
#include "main/Application.h"
#include "main/UiThread.h"

void RunProgram(int Argc, char** Argv, const std::function<void(TProgramWindows&)>& BeforeShow) {
  // Nothing below is destroyed: jobs may still be using it when the process leaves.
  auto* App = new TApplication(Argc, Argv);
  App->setQuitOnLastWindowClosed(false);  // the main window's close alone ends the program
  auto* FormMain = new TFormMain;
  auto* FormFileList = new TFormFileList(FormMain);
  auto* JobUi = new TQtJobUi(*FormMain, *FormFileList);
  FormMain->SetJobStarter(
      [JobUi](const std::string& PageURL) { StartDownloadJob(*JobUi, PageURL); });
  if (BeforeShow) {
    TProgramWindows Windows{*FormMain, *FormFileList, *JobUi};
    BeforeShow(Windows);
  }
  FormMain->show();
  int Status = App->exec();

  ProgramEnding.store(true);
  std::fflush(nullptr);
  std::_Exit(Status);
}
