// A cheap bound on how deeply a page nests its elements, taken before the HTML parser runs.
// gumbo's time grows faster than quadratically with nesting depth and its recursion can
// exhaust the stack, so a hostile page could stall or crash the service; browsers cap the
// depth for the same reason. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

// Pages whose estimate exceeds this are not parsed.
inline constexpr size_t MaxNestingDepth = 4000;

// Start tags minus end tags at the deepest point of Html, counting only elements that need
// an end tag (void elements, elements whose end tag may be left out, and "/>" do not count),
// and skipping comments and the text of <script> and <style>. An over-estimate of the depth
// the parser builds; never below it for elements that need an end tag.
size_t EstimatedNestingDepth(std::string_view Html);
