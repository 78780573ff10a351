// Renders the main window (a few queue rows and log lines) and the file list dialog (a few
// rows) to PNG files, for the README. Usage: velmora_screenshot OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>

#include "dialogs/UnitFileList.h"
#include "main/UnitVideoDownloadMain.h"

namespace {

// Column 0 gets the count taken after the item joins the list, so rows are numbered from 1; the
// given cells fill columns 1 onward.
void AddRow(TFormMain& Form, const QStringList& Cells) {
  auto* Item = new QTreeWidgetItem(Form.lvList);
  Item->setText(0, QString::number(Form.lvList->topLevelItemCount()));
  for (int Cell = 0; Cell < Cells.size(); ++Cell) Item->setText(Cell + 1, Cells[Cell]);
}

bool Save(QWidget& Window, const QString& Path) {
  Window.show();
  // The short wait lets the shown window lay out and paint before it is grabbed.
  QTest::qWait(50);
  bool Saved = Window.grab().save(Path);
  std::printf("%s %s\n", Saved ? "wrote" : "could not write", qPrintable(Path));
  return Saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  // Without an argument the images go to "docs", which is created if missing.
  const QString Out = argc > 1 ? argv[1] : "docs";
  QDir().mkpath(Out);

  TFormMain Form;
  const QString Page = "http://video.example/show/7531.html";
  AddRow(Form, {"完成", "48213554", "48213554", Page, "http://cdn.example/v/7531-1.mp4",
                "/home/me/视频/旅行 第一段.mp4"});
  AddRow(Form, {"downloading", "51200377", "20971520", Page, "http://cdn.example/v/7531-2.mp4",
                "/home/me/视频/旅行 第二段.mp4"});
  AddRow(Form, {"wait", "-", "-", Page, "http://cdn.example/v/7531-3.mp4",
                "/home/me/视频/旅行 第三段.mp4"});
  for (const char* Line :
       {"http://cdn.example/v/7531-1.mp4", "http://cdn.example/v/7531-2.mp4",
        "http://cdn.example/v/7531-3.mp4", "download:http://cdn.example/v/7531-1.mp4",
        "download:http://cdn.example/v/7531-2.mp4"})
    Form.AddLog(QString::fromUtf8(Line));
  Form.edtURL->setText(Page);

  TFormFileList FileList;
  FileList.edtDir->setText("/home/me/视频");
  for (int Part = 1; Part <= 3; ++Part)
    FileList.AppendRow("旅行 第" +
                           std::string(Part == 1   ? "一"
                                       : Part == 2 ? "二"
                                                   : "三") +
                           "段.mp4",
                       "http://cdn.example/v/7531-" + std::to_string(Part) + ".mp4");

  bool Ok = Save(Form, Out + "/main-window.png");
  // Save runs before && is evaluated, so the second image is attempted even if the first failed;
  // the exit code is 1 if either failed.
  Ok = Save(FileList, Out + "/file-list.png") && Ok;
  return Ok ? 0 : 1;
}
