/*
 * Estimates how deeply a page nests elements by a plain scan of its tags, without parsing. Each
 * opening tag of an element that can hold others and is not self-closed raises the depth. Each
 * closing tag of such an element lowers it, never below zero, and the highest depth reached is
 * returned. Comments and the bodies of script and style are skipped, as the '<' inside them opens
 * no tag.
 */
#include "resolver/NestingGuard.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

bool IsLetter(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsNameChar(char C) {
  return IsLetter(C) || (C >= '0' && C <= '9') || C == '-';
}

std::string LowerName(std::string_view Html, size_t At) {
  std::string Name;
  // Names are cut at 16 characters, longer than any name in DoesNotNest.
  while (At < Html.size() && IsNameChar(Html[At]) && Name.size() < 16) {
    char C = Html[At++];
    Name += C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
  }
  return Name;
}

// Elements that never hold others, or whose end tag a page may leave out.
bool DoesNotNest(const std::string& Name) {
  static constexpr std::array<std::string_view, 36> Names = {
      "area", "base",   "br",    "col",   "embed",    "hr",      "img",      "input", "link",
      "meta", "source", "track", "wbr",   "param",    "keygen",  "frame",    "html",  "head",
      "body", "p",      "li",    "dt",    "dd",       "option",  "optgroup", "tr",    "td",
      "th",   "thead",  "tbody", "tfoot", "colgroup", "caption", "rb",       "rt",    "rp"};
  for (std::string_view N : Names)
    if (N == Name) return true;
  return false;
}

// Position after the case-insensitive Needle from At on, or the end of Html.
size_t After(std::string_view Html, size_t At, std::string_view Needle) {
  for (size_t I = At; I + Needle.size() <= Html.size(); ++I) {
    bool Same = true;
    for (size_t K = 0; K < Needle.size() && Same; ++K) {
      char C = Html[I + K];
      // Only Html is folded to lower case, so Needle must already be lower case.
      Same = (C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C) == Needle[K];
    }
    if (Same) return I + Needle.size();
  }
  return Html.size();
}

}  // namespace

size_t EstimatedNestingDepth(std::string_view Html) {
  size_t Depth = 0, Deepest = 0;
  size_t I = 0;
  while ((I = Html.find('<', I)) != std::string_view::npos) {
    ++I;
    if (Html.substr(I, 3) == "!--") {
      I = After(Html, I + 3, "-->");
    } else if (I < Html.size() && Html[I] == '/') {
      // '<div><span></span><div>' goes 1, 2, 1, 2 and yields 2, while '<br>' and '</p>' change
      // nothing.
      if (I + 1 < Html.size() && IsLetter(Html[I + 1]) && !DoesNotNest(LowerName(Html, I + 1)) &&
          Depth > 0)
        --Depth;
    } else if (I < Html.size() && IsLetter(Html[I])) {
      std::string Name = LowerName(Html, I);
      size_t End = Html.find('>', I);
      // A tag with no closing '>' ends the scan with the deepest value found so far.
      if (End == std::string_view::npos) break;
      bool SelfClosing = Html[End - 1] == '/';
      I = End + 1;
      if (Name == "script" || Name == "style") {
        I = After(Html, I, "</" + Name);
      } else if (!SelfClosing && !DoesNotNest(Name)) {
        Deepest = std::max(Deepest, ++Depth);
      }
    }
  }
  return Deepest;
}
