#pragma once

#include <string>

/// Within the Windows platform sources only: a name as the user gave it, held
/// in UTF-8 (platform/utf16.h), made a path for the wide file API.
namespace mojiyose::platform {

/// `name` converted once from UTF-8 to UTF-16; a path of MAX_PATH or more made
/// absolute and given the "\\?\" prefix ("\\?\UNC\" for a share), which lifts
/// the limit. False for bytes that are not UTF-8, or hold a NUL.
bool wide_path(const std::string& name, std::wstring& out);

}  // namespace mojiyose::platform
