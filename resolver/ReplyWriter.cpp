/*
 * Turns resolved entries into the program's record text. WriteReply cleans each field (title by
 * MarkupTitle, address by MarkupAddress, note by Comment), skips entries whose address cleans to
 * nothing, and writes one record per entry. WriteEmptyReply returns a single comment line instead.
 */
#include "resolver/ReplyWriter.h"

#include "resolver/Titles.h"
#include "resolver/Url.h"

namespace {

// Free text for the note field and comment lines: one line, no "<" that could start a marker.
std::string Comment(std::string_view Text) {
  std::string Out;
  for (char C : OneLine(Text)) {
    // A "<" would end the note early under the pattern's [^<]+, so "a<b" becomes "a%3Cb".
    if (C == '<')
      Out += "%3C";
    else
      Out += C;
  }
  return Out;
}

}  // namespace

std::string MarkupTitle(std::string_view Title) {
  return OneLine(Title);
}

std::string MarkupAddress(std::string_view Address) {
  return EncodeUnsafeBytes(Address);
}

std::string WriteReply(const std::vector<TEntry>& Entries) {
  std::string Out;
  for (const TEntry& E : Entries) {
    std::string Address = MarkupAddress(E.Address);
    if (Address.empty()) continue;
    std::string Note = Comment(E.Note);
    // "-" stands in for an empty note because [^<]+ needs at least one byte.
    Out += "<$>\r\n<N>" + MarkupTitle(E.Title) + "\r\n<P>" + (Note.empty() ? "-" : Note) +
           "\r\n<U>" + Address + "\r\n<C>\r\n";
  }
  return Out;
}

std::string WriteEmptyReply(std::string_view Reason) {
  return "# 没有找到视频文件 / no video file: " + Comment(Reason) + "\r\n";
}
