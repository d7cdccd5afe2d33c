// Code page 949 to UTF-8 through the system's UTF-16. A byte that is no
// character of the code page comes out as the system's replacement.
#include <windows.h>

#include <string>

#include "platform/encoding.h"

namespace platform {

std::string ProgramTextToUtf8(const std::string& text) {
  if (text.empty()) return text;
  constexpr UINT kKorean = 949;
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(kKorean, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return text;
  std::wstring utf16(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(kKorean, 0, text.data(), size, &utf16[0], wide);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return text;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, &utf8[0], bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace platform
