/*
 * Turns the service's reply into file list rows and log lines, one per matched record, each named
 * from its cleaned title and an extension read from its address.
 */
#include "job/VideoReply.h"

#include "job/FileNames.h"

std::string VideoExtension(TPerlRegEx& Matcher, const std::string& FileURL) {
  Matcher.SetSubject(FileURL);
  Matcher.SetRegEx(VideoExtensionPattern);
  return Matcher.Match() ? Matcher.Groups(1) : std::string(".flv");
}

std::string VideoExtension(const std::string& FileURL) {
  TPerlRegEx Matcher;
  return VideoExtension(Matcher, FileURL);
}

void ReadVideoReply(TJobUi& Ui, const std::string& Reply, std::string& Title, int32_t& Count,
                    std::string& FileURL) {
  Count = 0;
  TPerlRegEx Records, Extension;
  Records.SetSubject(Reply);
  Records.SetRegEx(VideoRecordPattern);
  // MatchAgain resumes after the previous match; the outputs end holding the last record's values.
  while (Records.MatchAgain()) {
    ++Count;
    Title = Records.Groups(2);
    FileURL = Records.Groups(3);
    std::string Ext = VideoExtension(Extension, FileURL);
    Ui.AppendFileListRow(CleanFileName(Title) + Ext, FileURL);
    Ui.AddLog(FileURL);
  }
}
