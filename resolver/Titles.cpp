/*
 * Cleans free text into single-line titles. OneLine collapses each run of white space or control
 * characters (ASCII, C1, no-break space, U+2028 and U+2029) into one space and drops runs at
 * either end. PageTitle prefers the og title over the document title. EntryTitle falls back to the
 * file name without extension, percent-decoded only when that yields valid UTF-8, and numbers
 * titles when a page has several files.
 */
#include "resolver/Titles.h"

#include "resolver/Url.h"

namespace {

// Length of the white space or control character at Text[I], 0 when there is none.
size_t SpaceLength(std::string_view Text, size_t I) {
  auto At = [&](size_t K) { return K < Text.size() ? static_cast<unsigned char>(Text[K]) : 0; };
  unsigned char B = At(I);
  if (B < 0x20 || B == 0x7F || B == ' ') return 1;
  // Covers U+0080 to U+00A0: the C1 controls and no-break space.
  if (B == 0xC2 && At(I + 1) >= 0x80 && At(I + 1) <= 0xA0) return 2;  // C1 controls, NBSP
  // U+2028 and U+2029, the line and paragraph separators.
  if (B == 0xE2 && At(I + 1) == 0x80 && (At(I + 2) == 0xA8 || At(I + 2) == 0xA9)) return 3;
  return 0;
}

bool IsValidUtf8(std::string_view Text) {
  size_t I = 0;
  while (I < Text.size()) {
    auto B = static_cast<unsigned char>(Text[I]);
    // The length comes from the lead byte: 0xE4 >> 4 is 14, so 3 bytes. A continuation byte as
    // lead gives 0.
    size_t Len = B < 0x80 ? 1 : (B >> 5) == 6 ? 2 : (B >> 4) == 14 ? 3 : (B >> 3) == 30 ? 4 : 0;
    // 0xC0 and 0xC1 leads are rejected along with truncated sequences.
    if (Len == 0 || (Len == 2 && B < 0xC2) || I + Len > Text.size()) return false;
    for (size_t K = 1; K < Len; ++K)
      if ((static_cast<unsigned char>(Text[I + K]) & 0xC0) != 0x80) return false;
    I += Len;
  }
  return true;
}

std::string FileStem(const std::string& FileUrl) {
  std::string Name = LastSegment(UrlPath(FileUrl));
  size_t Dot = Name.rfind('.');
  // Dot > 0 keeps a name like ".mp4" whole; "clip.v2.mp4" becomes "clip.v2".
  if (Dot != std::string::npos && Dot > 0) Name.resize(Dot);
  std::string Decoded = PercentDecode(Name);
  std::string Clean = OneLine(IsValidUtf8(Decoded) ? Decoded : Name);
  return Clean.empty() ? "video" : Clean;
}

}  // namespace

std::string OneLine(std::string_view Text) {
  std::string Out;
  bool PendingSpace = false;
  for (size_t I = 0; I < Text.size();) {
    if (size_t Len = SpaceLength(Text, I)) {
      // A pending space is only set once output exists and only written before a later character.
      // So "  a \n b  " becomes "a b".
      PendingSpace = !Out.empty();
      I += Len;
      continue;
    }
    if (PendingSpace) Out += ' ';
    PendingSpace = false;
    Out += Text[I++];
  }
  return Out;
}

std::string PageTitle(std::string_view OgTitle, std::string_view Title) {
  std::string Og = OneLine(OgTitle);
  return Og.empty() ? OneLine(Title) : Og;
}

std::string EntryTitle(const std::string& PageTitle, const std::string& FileUrl, size_t Index,
                       size_t Count) {
  std::string Title = PageTitle.empty() ? FileStem(FileUrl) : PageTitle;
  // Numbering starts at 1: Index 0 of 3 gives "Title - 1".
  if (Count > 1) Title += " - " + std::to_string(Index + 1);
  return Title;
}
