#include "FormResources.h"

#include "Forms.h"
#include "StdCtrls.h"

#include <algorithm>
#include <cwctype>

#include "ClassRegistry.h"

namespace vcl {
namespace {

using Properties = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring Trim(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::iswspace(s[b])) ++b;
  while (e > b && std::iswspace(s[e - 1])) --e;
  return std::wstring(s.substr(b, e - b));
}

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
  return s;
}

// A quoted value loses its quotes; two quotes inside stand for one.
std::wstring Unquote(const std::wstring& value) {
  if (value.size() < 2 || value.front() != L'\'' || value.back() != L'\'') return value;
  std::wstring out;
  // The loop leaves out the outer quotes. For 'it''s' it copies the first inner quote, steps over
  // its twin and yields it's.
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    out.push_back(value[i]);
    if (value[i] == L'\'' && i + 2 < value.size() && value[i + 1] == L'\'') ++i;
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::wstring_view text) {
    // One pass runs even for empty text, so lines_ has at least one entry, which Fail relies on
    // when it computes lines_.size() - 1. Trim also takes off the carriage return of a CRLF line.
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(L'\n', start);
      if (end == std::wstring_view::npos) end = text.size();
      lines_.push_back(Trim(text.substr(start, end - start)));
      start = end + 1;
    }
  }

  TStoredObject Root() {
    SkipBlank();
    if (at_ >= lines_.size()) Fail(L"'object' expected");
    TStoredObject root = Object();
    SkipBlank();
    if (at_ < lines_.size()) Fail(L"text after the last end");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::wstring& what) const {
    // At the end of the text at_ is one past the last line, so the number is held to the last
    // line; it counts from 1.
    const size_t line = std::min(at_, lines_.size() - 1) + 1;
    throw EReadError(L"Error reading form resource, line " + std::to_wstring(line) + L": " + what);
  }

  void SkipBlank() {
    while (at_ < lines_.size() && (lines_[at_].empty() || lines_[at_][0] == L'#')) ++at_;
  }

  TStoredObject Object() {
    // The caller must leave at_ on an existing line.
    const std::wstring& head = lines_[at_];
    if (head.rfind(L"object ", 0) != 0) Fail(L"'object' expected");
    const size_t colon = head.find(L':');
    if (colon == std::wstring::npos) Fail(L"'name: class' expected");
    TStoredObject object;
    // "object " takes 7 characters. In "object AddInModule: TAddInModule" the colon is at 18, so
    // the name is the 11 characters from 7 on.
    object.name = Trim(std::wstring_view(head).substr(7, colon - 7));
    object.className = Trim(std::wstring_view(head).substr(colon + 1));
    if (object.name.empty() || object.className.empty()) Fail(L"'name: class' expected");
    ++at_;
    for (;;) {
      SkipBlank();
      if (at_ >= lines_.size()) Fail(L"'end' expected");
      const std::wstring& line = lines_[at_];
      if (line == L"end") {
        ++at_;
        return object;
      }
      // A nested object leaves at_ after its own end, so this loop goes on with the parent's next
      // line. Properties, collections and children go into separate lists, and their order
      // relative to each other is not kept.
      if (line.rfind(L"object ", 0) == 0) {
        object.children.push_back(Object());
        continue;
      }
      const size_t eq = line.find(L'=');
      if (eq == std::wstring::npos) Fail(L"'name = value' expected");
      const std::wstring name = Trim(std::wstring_view(line).substr(0, eq));
      const std::wstring value = Trim(std::wstring_view(line).substr(eq + 1));
      if (name.empty()) Fail(L"property name expected");
      ++at_;
      // at_ already points past this line, where Items expects the first item. The test comes
      // before Unquote, so a quoted '<' stays an ordinary value.
      if (value == L"<") {
        object.collections.emplace_back(name, Items());
      } else if (value == L"<>") {
        object.collections.emplace_back(name, std::vector<Properties>{});
      } else {
        object.properties.emplace_back(name, Unquote(value));
      }
    }
  }

  // Items of a collection up to the closing "end>".
  std::vector<Properties> Items() {
    std::vector<Properties> items;
    for (;;) {
      SkipBlank();
      if (at_ >= lines_.size() || lines_[at_] != L"item") Fail(L"'item' expected");
      ++at_;
      Properties item;
      for (;;) {
        SkipBlank();
        if (at_ >= lines_.size()) Fail(L"'end' expected");
        const std::wstring& line = lines_[at_];
        // "end" closes one item and another must follow; "end>" closes the item and the collection
        // together.
        if (line == L"end" || line == L"end>") {
          ++at_;
          items.push_back(std::move(item));
          // line still refers to the closing line, as moving at_ does not touch lines_.
          if (line == L"end>") return items;
          break;
        }
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) Fail(L"'name = value' expected");
        item.emplace_back(Trim(std::wstring_view(line).substr(0, eq)), Unquote(Trim(std::wstring_view(line).substr(eq + 1))));
        ++at_;
      }
    }
  }

  std::vector<std::wstring> lines_;
  size_t at_ = 0;
};

void Assign(TPersistent& target, const std::wstring& className, const Properties& properties) {
  for (const auto& [name, value] : properties) {
    bool known = false;
    try {
      known = target.SetStoredProperty(name, value);
    } catch (const EReadError&) {
      // Passed on as it is, so that the message does not get a second prefix.
      throw;
    } catch (const std::exception& e) {
      throw EReadError(L"Error reading " + className + L"." + name + L": " + ExceptionMessage(e));
    }
    if (!known) throw EReadError(L"Error reading " + className + L"." + name + L": Property does not exist");
  }
}

void Apply(TComponent& target, const TStoredObject& stored) {
  Assign(target, stored.className, stored.properties);
  for (const auto& [collection, items] : stored.collections) {
    for (const Properties& item : items) {
      TPersistent* added = target.AddStoredCollectionItem(collection);
      if (!added) throw EReadError(L"Error reading " + stored.className + L"." + collection + L": Property does not exist");
      Assign(*added, stored.className + L"." + collection, item);
    }
  }
  for (const TStoredObject& child : stored.children) {
    TComponent* component = target.FindComponent(child.name);
    if (!component) {
      TComponentClass create = FindClass(child.className);
      if (!create) throw EReadError(L"Class " + child.className + L" not found");
      component = create(&target);
      if (!component) continue;
      if (component->Owner() != &target) {
        // The class refused its owner (and reported it): nothing owns it, so it goes
        // here, and its stored settings have nowhere to go.
        Free(component);
        continue;
      }
      component->SetName(child.name);
      // A control stored in a form is drawn on that form.
      if (auto* control = dynamic_cast<TControl*>(component))
        if (auto* form = dynamic_cast<TForm*>(&target)) control->SetParent(form);
    }
    Apply(*component, child);
  }
}

}  // namespace

TStoredObject ParseFormResource(std::wstring_view text) { return Parser(text).Root(); }

std::wstring LoadFormResourceText(HMODULE module, const std::wstring& className) {
  const std::wstring name = Upper(className);
  HRSRC info = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return L"";
  HGLOBAL data = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes || size == 0) return L"";
  // The size is passed explicitly, so the resource needs no terminator and n counts none.
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), text.data(), n);
  return text;
}

void ReadFormResources(TComponent& root, HMODULE module, const std::vector<std::wstring>& classChain) {
  const bool wasLoading = (root.State() & csLoading) != 0;
  root.SetLoading(true);
  // Also when a setting fails: what was read so far takes effect.
  struct Done {
    TComponent& root;
    bool wasLoading;
    ~Done() {
      root.SetLoading(wasLoading);
      if (!wasLoading) root.Loaded();
    }
  } done{root, wasLoading};
  for (const std::wstring& className : classChain) {
    const std::wstring text = LoadFormResourceText(module, className);
    if (text.empty()) continue;
    Apply(root, ParseFormResource(text));
  }
}

}  // namespace vcl
