// The matcher object behind every parse: PCRE2 in byte mode with the program's one fixed
// configuration (newline convention "any", C-locale classes with VT outside "\s", empty
// matches refused, no other option).
//
// One matcher serves one parse on one thread; it is neither copyable nor shared. Failures
// never throw: a pattern that does not compile and a match that PCRE2 ends with an error
// (such as the match limit) both count as no match.
#pragma once

#include <string>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

class TPerlRegEx {
 public:
  TPerlRegEx() = default;
  ~TPerlRegEx();
  TPerlRegEx(const TPerlRegEx&) = delete;
  TPerlRegEx& operator=(const TPerlRegEx&) = delete;

  // Takes a new subject: clears the match state; the next search starts at its beginning.
  void SetSubject(std::string Text);
  const std::string& Subject() const { return SubjectText; }

  // Takes a pattern. The same pattern again changes nothing; another discards the compiled
  // one (compiled again at the next match) and clears the match state.
  void SetRegEx(const std::string& Pattern);

  // Searches from the start of the subject.
  bool Match();
  // Searches from the first byte after the previous match (from the start right after
  // SetSubject or SetRegEx, or after a failed search).
  bool MatchAgain();

  // Text of group N of the last successful match, byte for byte; empty for a group that
  // took no part or N above the highest group that did, and when there is no match.
  std::string Groups(int N) const;

 private:
  bool SearchFrom(size_t Offset);
  void ClearMatch();

  std::string SubjectText;
  std::string PatternText;
  bool HavePattern = false;
  pcre2_real_code_8* Code = nullptr;
  pcre2_real_match_data_8* MatchData = nullptr;
  bool Matched = false;
  size_t NextOffset = 0;
  int GroupCount = 0;  // 1 + highest group that took part in the last match
};
