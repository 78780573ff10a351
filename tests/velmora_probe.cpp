// A test build of the program: the shipped start-up, message loop and exit, driven from the
// environment, so that a test can run it as a child process.
//   VELMORA_PROBE_SERVICE  the resolving service's address (a scripted one on loopback)
//   VELMORA_PROBE_PAGE     typed into the address box and started at once
//   VELMORA_PROBE_SAVE     the full path answered in the save dialog
// Once the first queue row has received bytes, it prints "closing <steady clock ns>" and
// closes the main window, as a user would while the download runs.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "job/UnitDownloadJob.h"
#include "main/Program.h"

namespace {

std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

void AnswerSaveDialog(QFileDialog* Save, const QString& Path) {
  if (auto* Name = Save->findChild<QLineEdit*>("fileNameEdit")) Name->setText(Path);
  static_cast<QDialog*>(Save)->accept();
}

void Drive(TProgramWindows& Windows) {
  TFormMain* Main = &Windows.FormMain;
  TQtJobUi* Ui = &Windows.JobUi;
  const std::string Service = Env("VELMORA_PROBE_SERVICE");
  const QString Page = QString::fromStdString(Env("VELMORA_PROBE_PAGE"));
  const QString SavePath = QString::fromStdString(Env("VELMORA_PROBE_SAVE"));
  Main->SetJobStarter(
      [Ui, Service](const std::string& PageURL) { StartDownloadJob(*Ui, PageURL, Service); });
  QTimer::singleShot(0, Main, [Main, Page] {
    Main->edtURL->setText(Page);
    Main->btnStart->click();
  });
  auto* Poll = new QTimer(Main);
  QObject::connect(Poll, &QTimer::timeout, Main, [Main, Poll, SavePath] {
    if (auto* Save = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      AnswerSaveDialog(Save, SavePath);
      return;
    }
    QTreeWidget* List = Main->lvList;
    if (List->topLevelItemCount() == 0 || List->topLevelItem(0)->text(3) == "-") return;
    Poll->stop();
    auto Now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("closing %lld\n", static_cast<long long>(std::chrono::nanoseconds(Now).count()));
    std::fflush(stdout);
    Main->close();
  });
  Poll->start(5);
}

}  // namespace

int main(int argc, char** argv) {
  RunProgram(argc, argv, Drive);
}
