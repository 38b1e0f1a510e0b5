#pragma once
// The real log window behind ShowLogWindow, for the dialog seams only.
#include <functional>
#include <string>

namespace vlm {

// Runs a modal top-level window showing text until the user closes it; its
// "Save as ..." item asks for a file name and passes it to saveAs.
void ShowLogWindowModal(const std::wstring& caption, const std::wstring& text,
                        const std::function<void(const std::wstring& fileName)>& saveAs);

}  // namespace vlm
