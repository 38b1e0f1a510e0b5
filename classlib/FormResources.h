#pragma once
// Form resources: the stored design settings of a form or data module, one text
// resource per class, named by the upper-cased class name. Read base class first, then
// derived; each object's properties are assigned in their stored order through setters.
//
//   object AddInModule: TAddInModule
//     AddInName = 'coMarrowick'
//     object vlmExcelTaskPanesManager1: TvlmExcelTaskPanesManager
//       Items = <
//         item
//           Position = pTop
//         end>
//     end
//   end
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Component.h"
#include "Exceptions.h"

namespace vcl {

class EReadError : public Exception {
 public:
  using Exception::Exception;
};

struct TStoredObject {
  std::wstring name;
  std::wstring className;
  // Property name and value text, quotes removed, in stored order.
  std::vector<std::pair<std::wstring, std::wstring>> properties;
  // Collection property name and its items, each a list of properties.
  std::vector<std::pair<std::wstring, std::vector<std::vector<std::pair<std::wstring, std::wstring>>>>> collections;
  std::vector<TStoredObject> children;
};

// Throws EReadError with the line number for text that is not a stored object.
TStoredObject ParseFormResource(std::wstring_view text);
// The resource's text (RCDATA, UTF-8), or empty when the module has none for the class.
std::wstring LoadFormResourceText(HMODULE module, const std::wstring& className);
// Reads every class's resource of the chain (base first) into the root. Child objects
// that the root does not own yet are created from the class registry; one that does not
// join the root as its owner is freed again and its stored settings are skipped.
void ReadFormResources(TComponent& root, HMODULE module, const std::vector<std::wstring>& classChain);

}  // namespace vcl
