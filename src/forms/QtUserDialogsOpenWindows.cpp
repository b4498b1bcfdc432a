// Opening a document on Windows: the shell's "open" verb starts the application registered for
// its type.
#include "QtUserDialogs.h"

#include <QDir>
#include <QWidget>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace quorvane {

QtUserDialogs::~QtUserDialogs() = default;

// The shell answers at once: a value above 32 once an application has the document, otherwise
// an error such as SE_ERR_NOASSOC or ERROR_FILE_NOT_FOUND. An owner window lets the shell's own
// messages sit above the editor.
void QtUserDialogs::openDocument(QWidget* owner, const QString& path,
                                 std::function<void(bool taken)> whenDecided) {
    const HWND window =
        owner != nullptr ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const HINSTANCE result =
        ShellExecuteW(window, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    whenDecided(reinterpret_cast<INT_PTR>(result) > 32);
}

} // namespace quorvane
