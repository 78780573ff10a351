// The trim of the program's texts: leading and trailing bytes up to and including the space
// (blanks and control bytes) go; everything between stays as it is.
#pragma once

#include <QByteArray>

inline QByteArray TrimBlanksAndControls(const QByteArray& Text) {
  qsizetype Begin = 0, End = Text.size();
  while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ') ++Begin;
  while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ') --End;
  return Text.mid(Begin, End - Begin);
}
