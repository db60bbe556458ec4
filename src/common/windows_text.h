#pragma once
// Windows only, for the platform files (*_windows.cpp): the system speaks UTF-16, the
// program UTF-8; and the system's error codes, as the errno values the rest of the program
// classifies errors by.
#include <string>
#include <string_view>

namespace ovk::windows {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring wide(std::string_view utf8);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);
// The errno value closest to a system error code (GetLastError, WSAGetLastError): ENOENT for
// a missing file or folder, EMFILE when out of handles, EACCES when refused, EIO otherwise.
int errnoOf(unsigned long code);

}  // namespace ovk::windows
