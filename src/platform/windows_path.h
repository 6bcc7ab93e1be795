#pragma once

#include <string>

/// Within the Windows platform sources only: a name as the user gave it, in
/// the ANSI code page, made a path for the wide file API.
namespace mojiyose::platform {

/// `name` converted once from the ANSI code page to UTF-16; a path of
/// MAX_PATH or more made absolute and given the "\\?\" prefix, which lifts
/// the limit. False for bytes that are not text in the code page.
bool wide_path(const std::string& name, std::wstring& out);

}  // namespace mojiyose::platform
