/*
 * Extracts video addresses, titles and the declared charset from an HTML page. ScanPage refuses
 * pages whose estimated nesting is too deep and parses the rest with gumbo. One walk finds the
 * base address, and a second walk hands every element to a TScanner. The scanner dispatches by tag
 * to handlers that resolve each reference against that base and append it to the shared TPageScan,
 * dropping repeats through a set of addresses already seen. Title, og:title and charset keep the
 * first value found.
 */
#include "resolver/Extractor.h"

#include <gumbo.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_set>

#include "resolver/NestingGuard.h"
#include "resolver/Url.h"

namespace {

// Parse errors are not read; gumbo would keep a copy of the open elements with each one.
GumboOptions ParseOptions() {
  GumboOptions Options = kGumboDefaultOptions;
  // With max_errors 0 no parse errors are kept. TGumboFree builds the same options again for
  // gumbo_destroy_output.
  Options.max_errors = 0;
  return Options;
}

struct TGumboFree {
  void operator()(GumboOutput* Out) const {
    GumboOptions Options = ParseOptions();
    gumbo_destroy_output(&Options, Out);
  }
};

std::string Lower(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  return Out;
}

std::string Trimmed(std::string_view Text) {
  auto Space = [](char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f'; };
  while (!Text.empty() && Space(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && Space(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}

const char* Attr(const GumboNode* Node, const char* Name) {
  const GumboAttribute* A = gumbo_get_attribute(&Node->v.element.attributes, Name);
  return A ? A->value : nullptr;
}

bool IsElement(const GumboNode* Node) {
  return Node->type == GUMBO_NODE_ELEMENT || Node->type == GUMBO_NODE_TEMPLATE;
}

bool IsTag(const GumboNode* Node, GumboTag Tag) {
  return IsElement(Node) && Node->v.element.tag == Tag;
}

// The text directly inside an element, as <title> and <script> hold it.
std::string ChildText(const GumboNode* Node) {
  std::string Text;
  const GumboVector& Children = Node->v.element.children;
  for (unsigned I = 0; I < Children.length; ++I) {
    // Other children, such as nested elements or comments, add nothing to the text.
    auto* Child = static_cast<const GumboNode*>(Children.data[I]);
    if (Child->type == GUMBO_NODE_TEXT || Child->type == GUMBO_NODE_WHITESPACE ||
        Child->type == GUMBO_NODE_CDATA)
      Text += Child->v.text.text;
  }
  return Text;
}

// Calls Visit for every element in document order; Visit returns false to skip the
// element's descendants. Iterative, so hostile nesting cannot exhaust the stack.
template <typename F>
void WalkElements(const GumboNode* Root, F&& Visit) {
  std::vector<const GumboNode*> Stack{Root};
  while (!Stack.empty()) {
    const GumboNode* Node = Stack.back();
    Stack.pop_back();
    const GumboVector* Children = nullptr;
    // The document node itself is never passed to Visit; only its children are walked.
    if (Node->type == GUMBO_NODE_DOCUMENT) {
      Children = &Node->v.document.children;
    } else if (IsElement(Node)) {
      if (!Visit(Node)) continue;
      Children = &Node->v.element.children;
    } else {
      // Text, comment and other non-element nodes are neither visited nor descended into.
      continue;
    }
    // Children are pushed last first, so the first child is popped next and the visit order stays
    // document order.
    for (unsigned I = Children->length; I-- > 0;)
      Stack.push_back(static_cast<const GumboNode*>(Children->data[I]));
  }
}

bool IsVideoMeta(const std::string& Key) {
  return Key == "og:video" || Key == "og:video:url" || Key == "og:video:secure_url" ||
         Key == "twitter:player:stream";
}

// "VideoObject", also written as "schema:VideoObject" or "https://schema.org/VideoObject".
bool IsVideoObjectName(const nlohmann::json& Type) {
  if (!Type.is_string()) return false;
  std::string_view Name = Type.get_ref<const std::string&>();
  constexpr std::string_view Video = "VideoObject";
  // 'schema:VideoObject' ends in the 11-byte suffix with ':' before it, so it matches.
  // 'MyVideoObject' has 'y' there and does not.
  if (Name.size() < Video.size() || Name.substr(Name.size() - Video.size()) != Video) return false;
  return Name.size() == Video.size() || Name[Name.size() - Video.size() - 1] == ':' ||
         Name[Name.size() - Video.size() - 1] == '/';
}

bool IsVideoObjectType(const nlohmann::json& Type) {
  // @type may be one name or an array of names; any matching entry counts.
  if (IsVideoObjectName(Type)) return true;
  if (Type.is_array())
    for (const auto& T : Type)
      if (IsVideoObjectName(T)) return true;
  return false;
}

// The charset named by <meta charset> or by the content of <meta http-equiv=content-type>.
std::string MetaCharset(const GumboNode* Node) {
  // A charset attribute wins over http-equiv even when it is blank; TakeMeta ignores an empty
  // result.
  if (const char* Charset = Attr(Node, "charset")) return Lower(Trimmed(Charset));
  const char* Equiv = Attr(Node, "http-equiv");
  const char* Content = Attr(Node, "content");
  if (!Equiv || !Content || Lower(Trimmed(Equiv)) != "content-type") return {};
  std::string Value = Lower(Content);
  size_t At = Value.find("charset=");
  if (At == std::string::npos) return {};
  std::string Name = Value.substr(At + 8);
  size_t End = Name.find_first_of("; \t\"'");
  return Trimmed(Name.substr(0, End));
}

class TScanner {
 public:
  TScanner(std::string BaseUrl, TPageScan& Out) : Base(std::move(BaseUrl)), Scan(Out) {}

  bool Visit(const GumboNode* Node) {
    switch (Node->v.element.tag) {
      case GUMBO_TAG_VIDEO:
        TakeVideo(Node);
        return false;  // the rest of a <video> is the same film or fallback text
      case GUMBO_TAG_META:
        TakeMeta(Node);
        break;
      case GUMBO_TAG_SCRIPT:
        TakeJsonLd(Node);
        break;
      case GUMBO_TAG_A:
        TakeLink(Node);
        break;
      case GUMBO_TAG_TITLE:
        if (Node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) break;  // an SVG caption
        // Only the first HTML <title> is kept, even an empty one.
        if (!HaveTitle) Scan.Title = ChildText(Node);
        HaveTitle = true;
        break;
      default:
        break;
    }
    return true;
  }

 private:
  // Returns false only when ResolveHttpUrl yields nothing. A duplicate still returns true but is
  // not listed again.
  bool Add(std::string_view Ref, const char* Kind) {
    std::optional<std::string> Url = ResolveHttpUrl(Base, Ref);
    if (!Url) return false;
    if (Seen.insert(*Url).second) Scan.Files.push_back({*Url, Kind});
    return true;
  }

  void TakeVideo(const GumboNode* Video) {
    // The first of the three attributes that resolves ends the search, even if its address was
    // already listed. Only when none resolves is a <source> sought.
    for (const char* Name : {"src", "data-src", "data-video-src"})
      if (const char* Ref = Attr(Video, Name); Ref && Add(Ref, "video")) return;
    // A browser plays the first <source> it can; the others are the same film.
    const GumboNode* First = nullptr;
    // The walk starts at the <video> itself and reaches a <source> at any depth. Once one with src
    // is found, every later node is skipped.
    WalkElements(Video, [&](const GumboNode* Node) {
      if (First) return false;
      if (IsTag(Node, GUMBO_TAG_SOURCE) && Attr(Node, "src")) First = Node;
      return true;
    });
    if (First) Add(Attr(First, "src"), "video");
  }

  void TakeMeta(const GumboNode* Meta) {
    // The first non-empty charset declared by any meta wins.
    if (std::string Charset = MetaCharset(Meta); !Charset.empty() && Scan.Charset.empty())
      Scan.Charset = Charset;
    // property is preferred over name. The key is compared in lower case, while content is kept as
    // written.
    const char* Key = Attr(Meta, "property");
    if (!Key) Key = Attr(Meta, "name");
    const char* Content = Attr(Meta, "content");
    if (!Key || !Content) return;
    std::string Name = Lower(Trimmed(Key));
    if (IsVideoMeta(Name)) Add(Content, "og:video");
    if (Name == "og:title" && !HaveOgTitle) {
      Scan.OgTitle = Content;
      HaveOgTitle = true;
    }
  }

  void TakeJsonLd(const GumboNode* Script) {
    const char* Type = Attr(Script, "type");
    if (!Type || Lower(Trimmed(Type)) != "application/ld+json") return;
    // With exceptions off, invalid JSON yields a discarded value instead of throwing, and such a
    // script is ignored.
    nlohmann::json Doc = nlohmann::json::parse(ChildText(Script), nullptr, false);
    if (!Doc.is_discarded()) TakeVideoObjects(Doc, 0);
  }

  void TakeVideoObjects(const nlohmann::json& Value, int Depth) {
    // The depth limit bounds recursion on deeply nested JSON; anything deeper than 64 levels is
    // not searched.
    if (Depth > 64) return;
    if (Value.is_object()) {
      auto Type = Value.find("@type");
      auto Content = Value.find("contentUrl");
      if (Type != Value.end() && Content != Value.end() && IsVideoObjectType(*Type)) {
        if (Content->is_string()) Add(Content->get_ref<const std::string&>(), "json-ld");
        if (Content->is_array())
          for (const auto& Item : *Content)
            if (Item.is_string()) Add(Item.get_ref<const std::string&>(), "json-ld");
      }
    }
    // Recursion continues inside a matching VideoObject too, so nested objects and arrays such as
    // @graph are searched as well.
    if (Value.is_object() || Value.is_array())
      for (const auto& Item : Value) TakeVideoObjects(Item, Depth + 1);
  }

  void TakeLink(const GumboNode* Link) {
    const char* Href = Attr(Link, "href");
    if (!Href) return;
    // Most links are no film; look at the path before paying for a full parse.
    std::string_view Raw = Href;
    // Query and fragment are cut before the cheap extension test, so 'clip.mp4?x=1' is tested as
    // 'clip.mp4'.
    Raw = Raw.substr(0, Raw.find_first_of("?#"));
    std::string Path = Trimmed(Raw);
    if (!HasVideoExtension(Path)) return;
    // The extension is tested again on the path of the resolved address, which may differ from the
    // raw text tested above.
    if (std::optional<std::string> Url = ResolveHttpUrl(Base, Href);
        Url && HasVideoExtension(UrlPath(*Url)))
      Add(*Url, "link");
  }

  std::string Base;
  TPageScan& Scan;
  std::unordered_set<std::string> Seen;
  bool HaveTitle = false;
  bool HaveOgTitle = false;
};

// The first <base href> rules every reference of the page, also those before it.
std::string BaseAddress(const GumboNode* Root, const std::string& PageUrl) {
  std::string Base = PageUrl;
  bool Found = false;
  WalkElements(Root, [&](const GumboNode* Node) {
    // After the first <base> with href, every later element is skipped. This holds even when that
    // href did not resolve, in which case the page address stays the base.
    if (Found) return false;
    if (IsTag(Node, GUMBO_TAG_BASE)) {
      if (const char* Href = Attr(Node, "href")) {
        Found = true;
        if (std::optional<std::string> Url = ResolveHttpUrl(PageUrl, Href)) Base = *Url;
      }
    }
    return true;
  });
  return Base;
}

}  // namespace

TPageScan ScanPage(std::string_view Html, const std::string& PageUrl) {
  TPageScan Scan;
  // A page estimated too deep is returned with no files and TooDeep set, before gumbo builds any
  // tree.
  if (EstimatedNestingDepth(Html) > MaxNestingDepth) {
    Scan.TooDeep = true;
    return Scan;
  }
  GumboOptions Options = ParseOptions();
  std::unique_ptr<GumboOutput, TGumboFree> Out(
      gumbo_parse_with_options(&Options, Html.data(), Html.size()));
  // A null parse result leaves every field at its default.
  if (!Out) return Scan;
  // The base comes from a full first walk, so a <base> late in the page also rules references that
  // come before it.
  TScanner Scanner(BaseAddress(Out->document, PageUrl), Scan);
  WalkElements(Out->document, [&](const GumboNode* Node) { return Scanner.Visit(Node); });
  return Scan;
}
