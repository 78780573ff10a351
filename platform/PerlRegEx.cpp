#include "platform/PerlRegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <locale.h>
#include <pcre2.h>
#include <clocale>

#include <mutex>

namespace {

// PCRE2's table layout (pcre2_internal.h): the class bitmaps start after the two 256-byte
// case tables, the ctype bytes after the ten 32-byte bitmaps.
constexpr size_t kCbitsOffset = 512;
constexpr size_t kCbitSpace = 0;
constexpr size_t kCtypesOffset = 832;
constexpr unsigned char kCtypeSpace = 0x01;
constexpr unsigned char kVT = 0x0B;

// C-locale tables as the older PCRE series built them: Perl has since put VT into "\s", and
// PCRE2's tables follow it; our patterns expect it outside.
const unsigned char* CLocaleTables() {
  static const unsigned char* Tables = [] {
    locale_t CLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t Previous = uselocale(CLocale);
    auto* Built = const_cast<unsigned char*>(pcre2_maketables(nullptr));
    uselocale(Previous);
    freelocale(CLocale);
    Built[kCbitsOffset + kCbitSpace + kVT / 8] &= static_cast<unsigned char>(~(1u << (kVT % 8)));
    Built[kCtypesOffset + kVT] &= static_cast<unsigned char>(~kCtypeSpace);
    return Built;  // kept for the life of the process
  }();
  return Tables;
}

pcre2_code* Compile(const std::string& Pattern) {
  pcre2_compile_context* Context = pcre2_compile_context_create(nullptr);
  if (Context == nullptr) return nullptr;
  pcre2_set_newline(Context, PCRE2_NEWLINE_ANY);
  pcre2_set_character_tables(Context, CLocaleTables());
  int ErrorCode = 0;
  PCRE2_SIZE ErrorOffset = 0;
  pcre2_code* Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(), 0,
                                   &ErrorCode, &ErrorOffset, Context);
  pcre2_compile_context_free(Context);
  return Code;
}

}  // namespace

TPerlRegEx::~TPerlRegEx() {
  pcre2_match_data_free(MatchData);
  pcre2_code_free(Code);
}

void TPerlRegEx::ClearMatch() {
  Matched = false;
  NextOffset = 0;
  GroupCount = 0;
}

void TPerlRegEx::SetSubject(std::string Text) {
  SubjectText = std::move(Text);
  ClearMatch();
}

void TPerlRegEx::SetRegEx(const std::string& Pattern) {
  if (HavePattern && Pattern == PatternText) return;
  PatternText = Pattern;
  HavePattern = true;
  pcre2_match_data_free(MatchData);
  pcre2_code_free(Code);
  MatchData = nullptr;
  Code = nullptr;
  ClearMatch();
}

bool TPerlRegEx::Match() {
  return SearchFrom(0);
}

bool TPerlRegEx::MatchAgain() {
  return SearchFrom(Matched ? NextOffset : 0);
}

bool TPerlRegEx::SearchFrom(size_t Offset) {
  Matched = false;
  GroupCount = 0;
  if (!HavePattern) return false;
  if (Code == nullptr) {
    Code = Compile(PatternText);
    if (Code == nullptr) return false;
    MatchData = pcre2_match_data_create_from_pattern(Code, nullptr);
    if (MatchData == nullptr) {
      pcre2_code_free(Code);
      Code = nullptr;
      return false;
    }
  }
  if (Offset > SubjectText.size()) return false;
  int Rc = pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(SubjectText.data()), SubjectText.size(),
                       Offset, PCRE2_NOTEMPTY, MatchData, nullptr);
  if (Rc <= 0) return false;  // no match, or an error such as the match limit
  Matched = true;
  GroupCount = Rc;
  NextOffset = pcre2_get_ovector_pointer(MatchData)[1];
  return true;
}

std::string TPerlRegEx::Groups(int N) const {
  if (!Matched || N < 0 || N >= GroupCount) return {};
  const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(MatchData);
  PCRE2_SIZE Start = Vector[2 * N], End = Vector[2 * N + 1];
  if (Start == PCRE2_UNSET || End < Start) return {};
  return SubjectText.substr(Start, End - Start);
}
