// The file list dialog: the user picks a target directory and prunes (and may rename) the
// files found behind a page.
//
// One instance lives from start-up to exit, hidden except while a job shows it. Every member
// is used on the UI thread only; the jobs reach it through the program's TJobUi, one job at a
// time. Its result is exec()'s: QDialog::Accepted only after btnOkClick accepted an existing
// directory; Rejected for "取消" and the close box.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <string>
#include <vector>

class TFormFileList : public QDialog {
  Q_OBJECT

 public:
  explicit TFormFileList(QWidget* Parent = nullptr);

  // Controls, in creation order; owned by the dialog.
  QWidget* Panel1;
  QWidget* Panel2;
  QWidget* Panel3;
  QLabel* Label1;
  QLineEdit* edtDir;
  QPushButton* Button1;
  QTreeWidget* lvFileList;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QMenu* PopupMenu1;
  QAction* NDelete;

  void Button1Click();
  void NDeleteClick();
  void btnOkClick();

  // The list as the job fills and reads it. Texts are the job's bytes (UTF-8); a text the
  // user has not edited comes back byte for byte, even when it is not valid UTF-8.
  void ClearRows();
  void AppendRow(const std::string& Caption, const std::string& URL);
  std::string RowCaption(int Row) const;
  std::string RowURL(int Row) const;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};
