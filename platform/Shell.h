// Stand-ins for the Windows shell: the default folders come from the XDG
// base-directory variables, and ".lnk" shortcuts are symbolic links.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Utf.h"

namespace platform {

// Shell folder ids and the create flag, as the callers pass them.
constexpr int kCsidlCommonDesktopDirectory = 25;  // ~/Desktop
constexpr int kCsidlAppData = 26;                 // $XDG_DATA_HOME, else ~/.local/share
constexpr int kCsidlProgramFilesCommon = 43;      // first entry of $XDG_DATA_DIRS
constexpr int kCsidlFlagCreate = 0x8000;

constexpr int32_t kShellOk = 0;
constexpr int32_t kShellFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kShellInvalidArgument = static_cast<int32_t>(0x80070057);

// The folder for an id (without a trailing delimiter); with the create flag
// a missing folder is made, with its parents. Answers 0, or a negative
// result when the id is unknown, the variables give no absolute folder
// (HOME unset or relative) or the folder cannot be made.
int32_t SHGetFolderPathW(int folder, std::u16string& path);

// Makes the shortcut link -> target, replacing an existing link file.
// Answers 0 or the Windows error number of the failure.
uint32_t CreateShortcut(const WChar* target, const WChar* link);

// Reads the target of a shortcut; a relative target is taken from the
// link's folder. A link whose target is gone does not resolve. Answers 0
// or the Windows error number of the failure.
uint32_t ResolveShortCutW(const WChar* link, std::u16string& target);

}  // namespace platform
